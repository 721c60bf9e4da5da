// Machine and user names, pauses, number comparison and rounding, angles, and the message box.
#pragma once
#include "qx/qxUtilsApi.h"
#include <cstdint>
#include "qx/string.h"

namespace qx {

// The host name; empty when the system gives none.
QXUTILS_API qx::string getComputerName();
// The login name of the process's user ($USER, else the password database).
QXUTILS_API qx::string getUserName();
QXUTILS_API void sleep(uint32_t milliseconds);

// |a - b| <= eps (absolute tolerance; a difference equal to eps counts as equal).
QXUTILS_API bool dblEq(double a, double b, double eps);

// Rounded to decimals places, halves away from zero; negative decimals round to tens,
// hundreds... Values so large that the places do not exist come back unchanged. A relative
// nudge of a few units in the last place lets 1.005 round to 1.01 as written.
QXUTILS_API double roundImp(double value, int decimals);
// Cut toward zero at decimals places, with the same nudge (0.29 keeps 0.29 at 2 places).
QXUTILS_API double cutOffImp(double value, int decimals);
inline double round1(double value) { return roundImp(value, 1); }

// An angle kept in radians as given (no range folding).
class QXUTILS_API angle {
public:
    angle() = default;
    static angle fromRadians(double r) { return angle(r); }
    static angle fromDegree(double d);
    double radians() const { return mRad; }
    double degree() const;
    // The angle folded into [0, 2 pi), in degrees.
    double degreeBetweenZeroAndTwoPi() const;
    friend bool operator==(const angle&, const angle&) = default;
    friend auto operator<=>(const angle&, const angle&) = default;
private:
    explicit angle(double r) : mRad(r) {}
    double mRad = 0.0;
};

// The owner window of message boxes; there is none on this platform.
inline void* mainHWND() { return nullptr; }

// Message-box styles and answers, with the numbers of the Windows dialog so that callers can
// pass the styles they know.
enum : int {
    MB_OK = 0, MB_OKCANCEL = 1, MB_ABORTRETRYIGNORE = 2, MB_YESNOCANCEL = 3, MB_YESNO = 4, MB_RETRYCANCEL = 5,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// Shows a message and answers the button chosen. The host plugs in its own dialog; the
// default handler writes caption and text to standard error and answers a button of the box:
// the set answer when the box has that button, else the box's first button.
using messageBoxHandler = int (*)(void* owner, const qx::string& text, const qx::string& caption, int style);
// Returns the previous handler; null restores the default.
QXUTILS_API messageBoxHandler setMessageBoxHandler(messageBoxHandler handler);
// The default handler's answer (an ID value); 0, the default, takes the box's first button.
QXUTILS_API void setMessageBoxDefaultAnswer(int answer);
// What the default handler answers for a box of that style.
QXUTILS_API int messageBoxDefaultAnswer(int style);
QXUTILS_API int messageBox(void* owner, const qx::string& text, const qx::string& caption, int style);

} // namespace qx
