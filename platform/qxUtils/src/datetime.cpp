/*
 * Calendar dates, times of day and timestamps, with their arithmetic, text forms and conversions.
 * Day steps, weekdays, week numbers and differences go through a day number counted from
 * 1970-01-01, which two private functions turn into year, month and day and back; month and year
 * steps count months instead. Texts are read by small parsers that share a position and move it
 * forward, so the public readers can insist that nothing is left over. Clock readings become local
 * calendar fields, and later arithmetic works on those fields without a time zone. The last part
 * registers the text and timestamp conversions with the conversion manager.
 */
#include "qx/datetime.h"

#include <chrono>
#include <ctime>
#include "convertInternal.h"
#include "qx/exception.h"

namespace qx {

namespace {

// Days from 1970-01-01 for a proleptic Gregorian date (era arithmetic after H. Hinnant).
constexpr int64_t daysFromCivil(int64_t y, int m, int d) {
    // The year is counted from March, so that a leap day is the last day of its year and moves no
    // month start. 1970-01-01 becomes year 1969, with doy 306.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days, and 719468 is the day count from 0000-03-01 to
    // 1970-01-01. For that date era is 4 and doe 135080, and 584388 + 135080 - 719468 gives 0.
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t& y, int& m, int& d) {
    z += 719468;
    // Division truncates toward zero, so a negative day is shifted first to land in the era below
    // it.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The corrections take out leap days before dividing by 365. On the era's last day, 146096,
    // they leave 145999 and so year 399, where plain division would give 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

constexpr int64_t kFirstDay = daysFromCivil(1, 1, 1);
constexpr int64_t kLastDay = daysFromCivil(9999, 12, 31);

void requireValid(const date& d) {
    if (!d.isValid())
        throw unexpectedErrorException(u"invalid date %d-%d-%d", d.year(), static_cast<int>(d.month()), d.dayOfMonth());
}

// Day steps come through here, which keeps results within the years 1 to 9999. It throws before
// the caller assigns, so the caller's date stays as it was.
date checkedFromDays(int64_t n) {
    if (n < kFirstDay || n > kLastDay) throw unexpectedErrorException(u"%hs", "date out of range");
    return date::fromDayNumber(n);
}

// Reads exactly width digits at pos.
bool digits(std::u16string_view s, size_t& pos, size_t width, int& out) {
    // On failure neither pos nor out is changed.
    if (pos + width > s.size()) return false;
    int v = 0;
    for (size_t i = 0; i < width; ++i) {
        char16_t c = s[pos + i];
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c - u'0');
    }
    out = v;
    pos += width;
    return true;
}

bool expect(std::u16string_view s, size_t& pos, char16_t c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

// Takes four, two and two digits and refuses days the calendar lacks, such as 2023-02-29. out is
// written on success only, but pos may have moved on failure.
bool parseDate(std::u16string_view s, size_t& pos, date& out) {
    int y, m, d;
    if (!digits(s, pos, 4, y) || !expect(s, pos, u'-') || !digits(s, pos, 2, m) || !expect(s, pos, u'-') ||
        !digits(s, pos, 2, d))
        return false;
    date r(y, m, d);
    if (!r.isValid()) return false;
    out = r;
    return true;
}

bool parseTime(std::u16string_view s, size_t& pos, time& out) {
    int h, m, sec, ms = 0;
    if (!digits(s, pos, 2, h) || !expect(s, pos, u':') || !digits(s, pos, 2, m) || !expect(s, pos, u':') ||
        !digits(s, pos, 2, sec))
        return false;
    // The fraction may be absent, but a point must be followed by exactly three digits. The comma
    // steps over the point before they are read.
    if (pos < s.size() && s[pos] == u'.' && !(++pos, digits(s, pos, 3, ms))) return false;
    time r(h, m, sec, ms);
    if (!r.isValid()) return false;
    out = r;
    return true;
}

timestamp fromLocal(std::time_t t, int ms) {
    std::tm tm{};
    if (!::localtime_r(&t, &tm)) return timestamp();
    return timestamp(date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), time(tm.tm_hour, tm.tm_min, tm.tm_sec, ms));
}

} // namespace

// Years are added as months, so 2024-02-29 plus one year becomes 2025-02-28.
void years::addToDate(date& d) const { d.addMonths(int64_t(mCount) * 12); }
void years::subtractFromDate(date& d) const { d.addMonths(-int64_t(mCount) * 12); }
void months::addToDate(date& d) const { d.addMonths(mCount); }
void months::subtractFromDate(date& d) const { d.addMonths(-int64_t(mCount)); }
// The validity check comes first because the day number of an impossible date would quietly turn
// it into another one.
void weeks::addToDate(date& d) const { requireValid(d); d = checkedFromDays(d.dayNumber() + int64_t(mCount) * 7); }
void weeks::subtractFromDate(date& d) const { requireValid(d); d = checkedFromDays(d.dayNumber() - int64_t(mCount) * 7); }
void days::addToDate(date& d) const { requireValid(d); d = checkedFromDays(d.dayNumber() + mCount); }
void days::subtractFromDate(date& d) const { requireValid(d); d = checkedFromDays(d.dayNumber() - int64_t(mCount)); }

void date::addMonths(int64_t delta) {
    requireValid(*this);
    // Months are counted from year 0, with January as 0. 2024-01-31 plus one month gives 24289,
    // hence year 2024 and month 2.
    int64_t index = int64_t(mYear) * 12 + (mMonth - 1) + delta;
    int64_t y = index / 12;
    // This also stops negative counts before the remainder below is taken, and it throws before
    // any field is changed.
    if (y < 1 || y > 9999) throw unexpectedErrorException(u"%hs", "date out of range");
    int m = static_cast<int>(index % 12) + 1;
    mYear = static_cast<int>(y);
    mMonth = m;
    // A day the new month lacks becomes its last one: January 31 turns into February 29 in 2024.
    // Adding a month and taking it off again may therefore not restore the date.
    mDay = std::min(mDay, daysInMonth(mYear, mMonth));
}

date date::today() { return timestamp::now().date(); }

date date::korvexIniDate() { return date(1970, 1, 1); }

bool date::isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int date::daysInMonth(int y, int m) {
    static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12) return 0;
    return m == 2 && isLeapYear(y) ? 29 : len[m - 1];
}

bool date::isValid() const {
    return mYear >= 1 && mYear <= 9999 && mMonth >= 1 && mMonth <= 12 && mDay >= 1 && mDay <= daysInMonth(mYear, mMonth);
}

int64_t date::dayNumber() const { return daysFromCivil(mYear, mMonth, mDay); }

// No range check here; arithmetic that may leave the supported years goes through checkedFromDays.
date date::fromDayNumber(int64_t n) {
    int64_t y;
    int m, d;
    civilFromDays(n, y, m, d);
    return date(static_cast<int>(y), m, d);
}

int date::dayOfYear() const { return static_cast<int>(dayNumber() - daysFromCivil(mYear, 1, 1)) + 1; }

eWeekday date::dayOfWeek() const {
    // 1970-01-01 was a Thursday.
    int64_t w = (dayNumber() + 3) % 7;
    // The remainder is negative before 1970: 1969-12-28 is day -4, giving -1 and then 6, Sunday,
    // with Monday as 0.
    if (w < 0) w += 7;
    return static_cast<eWeekday>(w);
}

int date::weekOfYear() const {
    // The week's Thursday decides the year the week belongs to.
    int64_t thursday = dayNumber() - dayOfWeek() + 3;
    // 2021-01-01 is a Friday, so its Thursday is 2020-12-31, 365 days into 2020, and the week is
    // 53.
    date t = fromDayNumber(thursday);
    return static_cast<int>((thursday - daysFromCivil(t.year(), 1, 1)) / 7) + 1;
}

qx::string date::toString() const { return qx::string::sformat(u"%04d-%02d-%02d", mYear, mMonth, mDay); }

bool date::fromString(std::u16string_view text, date& out) {
    size_t pos = 0;
    date d;
    if (!parseDate(text, pos, d) || pos != text.size()) return false;
    out = d;
    return true;
}

time time::now() { return timestamp::now().time(); }
time time::daystart() { return time(0, 0, 0); }
time time::lunchtime() { return time(12, 0, 0); }
time time::midnight() { return time(24, 0, 0); }

bool time::isValid() const {
    // 24:00:00 is accepted as the end of a day, but nothing after it.
    if (mHour == 24) return mMinute == 0 && mSecond == 0 && mMs == 0;
    return mHour >= 0 && mHour < 24 && mMinute >= 0 && mMinute < 60 && mSecond >= 0 && mSecond < 60 && mMs >= 0 &&
           mMs < 1000;
}

qx::string time::toString() const {
    if (mMs) return qx::string::sformat(u"%02d:%02d:%02d.%03d", mHour, mMinute, mSecond, mMs);
    return qx::string::sformat(u"%02d:%02d:%02d", mHour, mMinute, mSecond);
}

bool time::fromString(std::u16string_view text, time& out) {
    size_t pos = 0;
    time t;
    if (!parseTime(text, pos, t) || pos != text.size()) return false;
    out = t;
    return true;
}

timestamp timestamp::now() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return fromTimer(ms);
}

timestamp timestamp::fromTimer(int64_t ms) {
    int64_t sec = ms / 1000, rem = ms % 1000;
    // Instants before 1970 need a fraction of 0 to 999: -1 ms becomes second -1 with 999 ms.
    if (rem < 0) { rem += 1000; --sec; }
    return fromLocal(static_cast<std::time_t>(sec), static_cast<int>(rem));
}

timestamp& timestamp::operator+=(const timeduration& d) {
    requireValid(mDate);
    int64_t total = 0;
    // A step past any representable instant is out of range like one past the year 9999.
    if (__builtin_add_overflow(mDate.dayNumber() * 86400000 + mTime.millisecondOfDay(), d.nallmilliseconds(), &total))
        throw unexpectedErrorException(u"%hs", "date out of range");
    int64_t day = total / 86400000, rest = total % 86400000;
    // Same borrowing for days: a total of -1 ms is day -1 with 86399999 ms left.
    if (rest < 0) { rest += 86400000; --day; }
    // May throw, so it runs before the time is replaced and a failed step leaves both parts
    // unchanged.
    mDate = checkedFromDays(day);
    int r = static_cast<int>(rest);
    mTime = qx::time(r / 3600000, r / 60000 % 60, r / 1000 % 60, r % 1000);
    return *this;
}

// The difference is between calendar fields, so an hour skipped or repeated by a clock change is
// not allowed for.
timeduration operator-(const timestamp& a, const timestamp& b) {
    auto ms = [](const timestamp& t) { return t.date().dayNumber() * 86400000 + t.time().millisecondOfDay(); };
    return timeduration(ms(a) - ms(b));
}

qx::string timestamp::toString() const { return mDate.toString() + u" " + mTime.toString(); }

bool timestamp::fromString(std::u16string_view text, timestamp& out) {
    size_t pos = 0;
    qx::date d;
    qx::time t;
    if (!parseDate(text, pos, d)) return false;
    // One blank or a T must separate the two parts.
    if (pos >= text.size() || (text[pos] != u' ' && text[pos] != u'T')) return false;
    ++pos;
    if (!parseTime(text, pos, t) || pos != text.size()) return false;
    out = timestamp(d, t);
    return true;
}

namespace typeconvert::detail {

namespace {

template <class T>
bool toText(qx::string& out, const T& v) {
    out = v.toString();
    return true;
}

template <class T>
bool fromText(T& out, const qx::string& s) {
    // Trimmed in a copy, since the readers accept no surrounding blanks.
    qx::string t = s;
    t.trim(u" \t");
    return T::fromString(t, out);
}

bool stampToDate(qx::date& out, const timestamp& s) { out = s.date(); return true; }
bool stampToTime(qx::time& out, const timestamp& s) { out = s.time(); return true; }

} // namespace

// Being an ordinary definition, this one is linked in place of the weak, empty one. The converters
// are static because the manager is handed their addresses, which must stay valid after this
// returns.
void addDateTimeConversions(typeConversionManager& m) {
    static const typeConverter<qx::date, qx::string> dateText(&toText<qx::date>);
    static const typeConverter<qx::time, qx::string> timeText(&toText<qx::time>);
    static const typeConverter<timestamp, qx::string> stampText(&toText<timestamp>);
    static const typeConverter<qx::string, qx::date> textDate(&fromText<qx::date>);
    static const typeConverter<qx::string, qx::time> textTime(&fromText<qx::time>);
    static const typeConverter<qx::string, timestamp> textStamp(&fromText<timestamp>);
    static const typeConverter<timestamp, qx::date> stampDate(&stampToDate);
    static const typeConverter<timestamp, qx::time> stampTime(&stampToTime);
    for (const typeConverterBase* c : std::initializer_list<const typeConverterBase*>{
             &dateText, &timeText, &stampText, &textDate, &textTime, &textStamp, &stampDate, &stampTime})
        m.add(c);
}

} // namespace typeconvert::detail

} // namespace qx
