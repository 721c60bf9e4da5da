// Calls whose arguments cannot match their format: each CASE must fail to compile, CASE 0
// (only right calls) must compile.
#include <string>
#include "qx/exception.h"
#include "qx/log.h"
#include "qx/string.h"

namespace {
enum class colour { red };
struct point { int x, y; };
}

void calls(qxlog::logger* l, const qx::string& text, const char16_t* runtimeFormat, int* p) {
    (void)runtimeFormat;
    (void)p;
    // Right calls: the control.
    qx::string::sformat(u"%s %d %ld %lld %zu %f %c %p %hs %S %%", text.c_str(), 1, 2L, 3LL, sizeof(int), 1.5,
                        u'x', static_cast<const void*>(&text), "narrow", "narrow");
    qx::string::sformat(u"%*d %.*s %s %d", 4, 7, 2, u"abc", nullptr, colour::red);
    qx::assertMsg(u"%s", u"literal");
    qxlog::log_debug(l, u"%s", text.c_str());
#if CASE == 1
    qx::string::sformat(u"%s", text);                // a qx::string object for %s
#elif CASE == 2
    qx::string::sformat(u"%d", p);                   // a pointer for %d
#elif CASE == 3
    qx::string::sformat(u"%ld", 5);                  // an int for %ld
#elif CASE == 4
    qx::string::sformat(u"%f", 5);                   // an int for %f
#elif CASE == 5
    qx::string::sformat(u"%s and %s", u"one");       // an argument missing
#elif CASE == 6
    qx::string::sformat(u"%s", u"one", u"two");      // an argument too many
#elif CASE == 7
    qx::string::sformat(runtimeFormat, 1);           // a format that is not a literal
#elif CASE == 8
    qx::string::sformat(u"%hs", std::string("x"));   // a class type for %hs
#elif CASE == 9
    qx::string::sformat(u"%s", "narrow");            // UTF-8 text for the wide %s
#elif CASE == 10
    qx::string::sformat(u"%d", point{1, 2});         // a class type for %d
#elif CASE == 11
    qx::assertMsg(u"%s", text);
#elif CASE == 12
    throw qx::unexpectedErrorException(u"%s", text);
#elif CASE == 13
    qxlog::log_debug(l, u"%s", text);
#elif CASE == 14
    qx::string s;
    s.format(u"%d", 1.5);                            // a double for %d
#endif
}
