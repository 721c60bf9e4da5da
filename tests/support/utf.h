// UTF-8 <-> qx::string in test code (invalid UTF-8 throws, as at every OS boundary).
#pragma once
#include <string>
#include "qx/string.h"

inline std::string u8(const qx::string& s) { return s.toUtf8(); }
inline qx::string u16(const std::string& s) { return qx::string::fromUtf8(s); }
