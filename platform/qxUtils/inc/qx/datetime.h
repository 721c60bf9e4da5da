// Calendar dates (proleptic Gregorian, years 1 to 9999), times of day, local time stamps
// and durations. Text forms: "YYYY-MM-DD", "HH:MM:SS" and "YYYY-MM-DD HH:MM:SS".
#pragma once
#include "qx/qxUtilsApi.h"
#include <compare>
#include <cstdint>
#include "qx/exception.h"
#include "qx/string.h"

namespace qx {

enum eMonth : int { january = 1, february, march, april, may, june, july, august, september, october,
                    november, december };
// Monday is 0, as in ISO 8601 weeks.
enum eWeekday : int { monday = 0, tuesday, wednesday, thursday, friday, saturday, sunday };

class date;

// A count of calendar units. Year and month steps that land on a day the target month lacks
// take the month's last day (31 January + 1 month = 28 or 29 February; 29 February + 1 year =
// 28 February). A result outside the years 1 to 9999 throws unexpectedErrorException.
class QXUTILS_API date_duration {
public:
    explicit date_duration(uint32_t count) : mCount(count) {}
    virtual ~date_duration() = default;
    uint32_t count() const { return mCount; }
    virtual void addToDate(date& d) const = 0;
    virtual void subtractFromDate(date& d) const = 0;
protected:
    uint32_t mCount;
};

#define QX_DATE_DURATION(cls)                                      \
    class QXUTILS_API cls : public date_duration {                \
    public:                                                        \
        explicit cls(uint32_t count) : date_duration(count) {}    \
        void addToDate(date& d) const override;                   \
        void subtractFromDate(date& d) const override;            \
    };
QX_DATE_DURATION(years)
QX_DATE_DURATION(months)
QX_DATE_DURATION(weeks)
QX_DATE_DURATION(days)
#undef QX_DATE_DURATION

class QXUTILS_API date {
public:
    // The invalid date 0000-00-00.
    date() = default;
    // Any numbers; isValid tells whether they make a calendar day.
    date(int year, int month, int day) : mYear(year), mMonth(month), mDay(day) {}

    static date today();
    // The library's fixed initial date, 1970-01-01 (the first day of the file and clock timers).
    static date korvexIniDate();

    bool isValid() const;
    int year() const { return mYear; }
    eMonth month() const { return static_cast<eMonth>(mMonth); }
    int dayOfMonth() const { return mDay; }
    // 1 for 1 January.
    int dayOfYear() const;
    // ISO 8601: weeks start on Monday; week 1 holds the year's first Thursday. Late December
    // days may fall in week 1 and early January days in week 52 or 53.
    int weekOfYear() const;
    eWeekday dayOfWeek() const;
    static int daysInMonth(int year, int month);
    static bool isLeapYear(int year);

    // Days since 1970-01-01 (negative before); valid dates only.
    int64_t dayNumber() const;
    static date fromDayNumber(int64_t n);

    date& operator+=(const date_duration& d) { d.addToDate(*this); return *this; }
    date& operator-=(const date_duration& d) { d.subtractFromDate(*this); return *this; }

    // "YYYY-MM-DD"; parsing takes exactly that form of a valid date.
    qx::string toString() const;
    static bool fromString(std::u16string_view text, date& out);

    friend bool operator==(const date&, const date&) = default;
    friend auto operator<=>(const date& a, const date& b) {
        if (auto c = a.mYear <=> b.mYear; c != 0) return c;
        if (auto c = a.mMonth <=> b.mMonth; c != 0) return c;
        return a.mDay <=> b.mDay;
    }

private:
    friend class years;
    friend class months;
    void addMonths(int64_t delta);
    int mYear = 0, mMonth = 0, mDay = 0;
};

class QXUTILS_API time {
public:
    // 00:00:00.000
    time() = default;
    time(int hour, int minute, int second, int millisecond = 0)
        : mHour(hour), mMinute(minute), mSecond(second), mMs(millisecond) {}

    static time now();
    // 00:00:00, the start of the day.
    static time daystart();
    // 12:00:00.
    static time lunchtime();
    // 24:00:00, the end of the day: later than every other time of the day.
    static time midnight();

    // 00:00:00.000 to 23:59:59.999, and 24:00:00.000.
    bool isValid() const;
    int hour() const { return mHour; }
    int minute() const { return mMinute; }
    int second() const { return mSecond; }
    int millisecond() const { return mMs; }
    int minuteOfDay() const { return mHour * 60 + mMinute; }
    int secondOfDay() const { return minuteOfDay() * 60 + mSecond; }
    int64_t millisecondOfDay() const { return ((int64_t(mHour) * 60 + mMinute) * 60 + mSecond) * 1000 + mMs; }

    // "HH:MM:SS", with ".mmm" when there are milliseconds; parsing takes both forms.
    qx::string toString() const;
    static bool fromString(std::u16string_view text, time& out);

    friend bool operator==(const time&, const time&) = default;
    friend auto operator<=>(const time& a, const time& b) { return a.millisecondOfDay() <=> b.millisecondOfDay(); }

private:
    int mHour = 0, mMinute = 0, mSecond = 0, mMs = 0;
};

// A signed length of time in milliseconds.
class QXUTILS_API timeduration {
public:
    timeduration() = default;
    explicit timeduration(int64_t milliseconds) : mMs(milliseconds) {}
    static timeduration fromSeconds(int64_t s) { return timeduration(s * 1000); }

    int64_t nallmilliseconds() const { return mMs; }
    // Whole units, cut toward zero.
    int64_t nallseconds() const { return mMs / 1000; }
    int64_t nallminutes() const { return mMs / 60000; }
    int64_t nallhours() const { return mMs / 3600000; }
    // The part within the next larger unit: 12 min 7 s gives seconds() 7 and minutes() 12.
    int seconds() const { return static_cast<int>(nallseconds() % 60); }
    int minutes() const { return static_cast<int>(nallminutes() % 60); }

    timeduration& operator+=(const timeduration& o) { mMs += o.mMs; return *this; }
    timeduration& operator-=(const timeduration& o) { mMs -= o.mMs; return *this; }
    friend timeduration operator+(timeduration a, const timeduration& b) { return a += b; }
    friend timeduration operator-(timeduration a, const timeduration& b) { return a -= b; }
    friend bool operator==(const timeduration&, const timeduration&) = default;
    friend auto operator<=>(const timeduration&, const timeduration&) = default;

private:
    int64_t mMs = 0;
};

// A local date and time of day.
class QXUTILS_API timestamp {
public:
    timestamp() = default;
    timestamp(const qx::date& d, const qx::time& t) : mDate(d), mTime(t) {}

    static timestamp now();
    // From milliseconds since 1970-01-01 UTC (the file timers) to local time.
    static timestamp fromTimer(int64_t millisecondsSinceEpoch);

    const qx::date& date() const { return mDate; }
    const qx::time& time() const { return mTime; }
    bool isValid() const { return mDate.isValid() && mTime.isValid(); }

    // Calendar arithmetic on the local clock, without time-zone steps.
    timestamp& operator+=(const timeduration& d);
    friend QXUTILS_API timeduration operator-(const timestamp& a, const timestamp& b);

    // "YYYY-MM-DD HH:MM:SS" (".mmm" added when there are milliseconds); parsing takes that
    // form and a "T" in place of the blank.
    qx::string toString() const;
    static bool fromString(std::u16string_view text, timestamp& out);

    friend bool operator==(const timestamp&, const timestamp&) = default;
    friend auto operator<=>(const timestamp& a, const timestamp& b) {
        if (auto c = a.mDate <=> b.mDate; c != 0) return c;
        return a.mTime <=> b.mTime;
    }

private:
    qx::date mDate;
    qx::time mTime;
};

} // namespace qx
