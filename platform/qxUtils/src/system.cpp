#include "qx/system.h"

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

// Scaled value nudged away from zero by a few units in its last place.
double nudged(double x) { return x + std::copysign(std::fabs(x) * 4 * DBL_EPSILON, x); }

bool placesExist(double value, int decimals, double& factor) {
    if (!std::isfinite(value) || decimals > 300 || decimals < -300) return false;
    factor = std::pow(10.0, decimals);
    double scaled = value * factor;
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
    double f;
    if (!placesExist(value, decimals, f)) return value;
    return std::round(nudged(value * f)) / f;
}

double cutOffImp(double value, int decimals) {
    double f;
    if (!placesExist(value, decimals, f)) return value;
    return std::trunc(nudged(value * f)) / f;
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
