#include "qx/system.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <thread>
#include <unistd.h>

namespace qx {

namespace {

qx::string fromSystem(const char* s) {
    try { return qx::string::fromUtf8(s ? s : ""); }
    catch (const std::exception&) { return qx::string::fromCp1252(s ? s : ""); }
}

const double kPi = 3.14159265358979323846;

// Scaled value nudged away from zero by a few units in its last place, so that a decimal
// text just below a half (1.005 at two places) still rounds up. From 2^40 on those units are
// coarse, and a few of them moved whole numbers (1e15 at no places became 1e15 + 1): there
// the nudge stays at 2^-10.
double nudged(double x) {
    const double step = std::min(std::fabs(x) * 4 * DBL_EPSILON, 0x1p-10);
    return x + std::copysign(step, x);
}

// 10^|decimals| as two factors: one power alone leaves the double range (or loses its
// precision below it) beyond 300 places either way. The second factor is 1 within them.
// Places left of the point divide by the power, so the way back multiplies by exact powers
// of ten: a negative power such as 1e-5 is inexact, and dividing by it left 123456 rounded
// at -5 places as 99999.99999999999.
struct placeScale {
    double first = 1, second = 1;
    bool left = false;
    double scale(double v) const { return left ? v / first / second : v * first * second; }
    double unscale(double v) const { return left ? v * second * first : v / second / first; }
};

// False when the value has no digit at that place to round: the value stands as it is.
// Zero (flagged) when the place lies so far above the value that it rounds to 0.
bool placesExist(double value, int decimals, placeScale& f, bool& zero) {
    zero = false;
    if (!std::isfinite(value)) return false;
    f.left = decimals < 0;
    const long long count = f.left ? -static_cast<long long>(decimals) : decimals;
    const long long first = count > 300 ? 300 : count;
    const long long rest = count - first;
    if (f.left) {
        // value / 1e300 is at most about 1.8e8: ten more places down leave less than 0.5.
        if (rest > 10) {
            zero = true;
            return true;
        }
    } else if (rest > 310) {
        // Any value but 0 times 1e300 * 1e310 is beyond 2^52, and 0 stays 0.
        return false;
    }
    f.first = std::pow(10.0, static_cast<double>(first));
    f.second = std::pow(10.0, static_cast<double>(rest));
    const double scaled = f.scale(value);
    return std::isfinite(scaled) && std::fabs(scaled) < 4503599627370496.0;  // 2^52
}

int defaultHandler(void*, const qx::string& text, const qx::string& caption, int);

std::atomic<messageBoxHandler> gHandler{&defaultHandler};
std::atomic<int> gDefaultAnswer{0};

// The buttons of each box style, first button first.
struct buttonSet {
    int style;
    int buttons[3];
};
constexpr buttonSet kButtonSets[] = {
    {MB_OK, {IDOK, 0, 0}},
    {MB_OKCANCEL, {IDOK, IDCANCEL, 0}},
    {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
    {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}},
    {MB_YESNO, {IDYES, IDNO, 0}},
    {MB_RETRYCANCEL, {IDRETRY, IDCANCEL, 0}},
};

int defaultHandler(void*, const qx::string& text, const qx::string& caption, int style) {
    std::fprintf(stderr, "%s\n%s\n", caption.toUtf8().c_str(), text.toUtf8().c_str());
    return messageBoxDefaultAnswer(style);
}

} // namespace

qx::string getComputerName() {
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return qx::string();
    return fromSystem(buf);
}

qx::string getUserName() {
    if (const char* u = std::getenv("USER"); u && *u) return fromSystem(u);
    struct passwd pw;
    struct passwd* res = nullptr;
    char buf[4096];
    if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &res) == 0 && res) return fromSystem(res->pw_name);
    return qx::string();
}

void sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool dblEq(double a, double b, double eps) { return std::fabs(a - b) <= eps; }

double roundImp(double value, int decimals) {
    placeScale f;
    bool zero;
    if (!placesExist(value, decimals, f, zero)) return value;
    if (zero) return std::copysign(0.0, value);
    return f.unscale(std::round(nudged(f.scale(value))));
}

double cutOffImp(double value, int decimals) {
    placeScale f;
    bool zero;
    if (!placesExist(value, decimals, f, zero)) return value;
    if (zero) return std::copysign(0.0, value);
    return f.unscale(std::trunc(nudged(f.scale(value))));
}

angle angle::fromDegree(double d) { return angle(d * kPi / 180.0); }

double angle::degree() const { return mRad * 180.0 / kPi; }

double angle::degreeBetweenZeroAndTwoPi() const {
    double r = std::fmod(mRad, 2 * kPi);
    if (r < 0) r += 2 * kPi;
    return r * 180.0 / kPi;
}

messageBoxHandler setMessageBoxHandler(messageBoxHandler handler) {
    return gHandler.exchange(handler ? handler : &defaultHandler);
}

void setMessageBoxDefaultAnswer(int answer) { gDefaultAnswer.store(answer); }

int messageBoxDefaultAnswer(int style) {
    const int wanted = gDefaultAnswer.load();
    // The low four bits choose the buttons; an unknown choice shows an OK box.
    const buttonSet* set = &kButtonSets[0];
    for (const buttonSet& b : kButtonSets)
        if (b.style == (style & 0xF)) set = &b;
    for (int button : set->buttons)
        if (button != 0 && button == wanted) return button;
    return set->buttons[0];
}

int messageBox(void* owner, const qx::string& text, const qx::string& caption, int style) {
    return gHandler.load()(owner, text, caption, style);
}

} // namespace qx
