#include "undercutSettings.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "finiteOption.h"
#include "shownName.h"
#include "library.h"
#include "qxUndercutDecomposition/ucApi.h"

namespace calvora {

namespace {

#define CALVORA_D(f) {#f, setterType::real},
#define CALVORA_B(f) {#f, setterType::byte},
#define CALVORA_S(f) {#f, setterType::text},
#define CALVORA_U(f) {#f, setterType::count},
#define CALVORA_I(f) {#f, setterType::integer},
#define CALVORA_DIV_D(f) CALVORA_D(div_##f)
#define CALVORA_DIV_B(f) CALVORA_B(div_##f)
#define CALVORA_DIV_S(f) CALVORA_S(div_##f)
#define CALVORA_DIV_U(f) CALVORA_U(div_##f)
#define CALVORA_DIV_I(f) CALVORA_I(div_##f)
#define CALVORA_OPT_D(f) CALVORA_D(opt_##f)
#define CALVORA_OPT_B(f) CALVORA_B(opt_##f)
#define CALVORA_OPT_S(f) CALVORA_S(opt_##f)
#define CALVORA_OPT_U(f) CALVORA_U(opt_##f)
#define CALVORA_OPT_I(f) CALVORA_I(opt_##f)

// Built from the library header's field lists, so the table cannot drift from the exports.
const undercutSetter kSetters[] = {
    UC_DIV_DOUBLES(CALVORA_DIV_D) UC_DIV_BYTES(CALVORA_DIV_B) UC_DIV_STRINGS(CALVORA_DIV_S)
    UC_DIV_UINTS(CALVORA_DIV_U) UC_DIV_INTS(CALVORA_DIV_I)
    UC_OPT_DOUBLES(CALVORA_OPT_D) UC_OPT_BYTES(CALVORA_OPT_B) UC_OPT_STRINGS(CALVORA_OPT_S)
    UC_OPT_UINTS(CALVORA_OPT_U) UC_OPT_INTS(CALVORA_OPT_I)
};
static_assert(std::size(kSetters) == 56);

[[noreturn]] void bad(const std::string& arg, const char* why) {
    throw CLI::ValidationError("--set " + shownName(arg) + ": " + why);
}

// The whole text as a number of the given range (strtod/strtoll rules).
double wholeReal(const std::string& v, const std::string& arg) {
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(v.c_str(), &end);
    if (v.empty() || *end != '\0' || errno == ERANGE) bad(arg, "expected a number");
    if (!std::isfinite(d)) bad(arg, "expected a finite number");
    return d;
}

long long wholeInteger(const std::string& v, const std::string& arg, long long lo, long long hi) {
    if (const std::string fault = wholeNumberFault(v, lo, hi); !fault.empty()) bad(arg, fault.c_str());
    return wholeValue(v);
}

// Values of a field that the library refuses in every run, said as the other number options
// say theirs; empty when allowed.
std::string refusal(const undercutSetting& s, const std::string& value) {
    const std::string field = std::string(s.setter->name).substr(4);
    if (field == "a_th2" || field == "b_th2") {
        std::string text = value;
        return numberRange(0, 180)(text);
    }
    if (std::string(s.setter->name) == "div_M_dfi" && value != "bfc" && value != "adt")
        return "\"" + value + "\" is not allowed: bfc or adt";
    return {};
}

// The value a computation reads for a field: the last setting's, else the record's default.
std::string lastText(const std::vector<undercutSetting>& settings, const std::string& name, const char* otherwise) {
    std::string v = otherwise;
    for (const undercutSetting& s : settings)
        if (name == s.setter->name) v = s.text.substr(0, 63);  // the setter keeps 63 characters
    return v;
}

} // namespace

std::span<const undercutSetter> undercutSetters() {
    return kSetters;
}

undercutSetting parseUndercutSetting(const std::string& arg) {
    const size_t eq = arg.find('=');
    if (eq == std::string::npos) bad(arg, "expected NAME=VALUE");
    const std::string name = arg.substr(0, eq), value = arg.substr(eq + 1);
    undercutSetting s;
    s.given = arg;
    for (const undercutSetter& row : kSetters)
        if (name == row.name) s.setter = &row;
    if (!s.setter) bad(arg, "not a setter of the undercut library (div_NAME or opt_NAME)");
    switch (s.setter->type) {
    case setterType::real: s.real = wholeReal(value, arg); break;
    case setterType::byte: s.byte = uint8_t(wholeInteger(value, arg, 0, 255)); break;
    case setterType::count: s.count = uint32_t(wholeInteger(value, arg, 0, UINT32_MAX)); break;
    case setterType::integer: s.integer = int32_t(wholeInteger(value, arg, INT32_MIN, INT32_MAX)); break;
    case setterType::text: s.text = value; break;  // the library keeps at most 63 characters
    }
    if (const std::string why = refusal(s, value); !why.empty()) bad(arg, why.c_str());
    return s;
}

void checkUndercutSettings(const std::vector<undercutSetting>& settings, const std::string& prefix) {
    // The optimisation narrows every roi triangle's gap, so its threaded method always needs a
    // thread; the division's may have no triangle left for it by then.
    if (prefix != "opt_" || lastText(settings, "opt_M_gap", "thr") != "thr") return;
    for (auto s = settings.rbegin(); s != settings.rend(); ++s)
        if (std::string(s->setter->name) == "opt_n_thr") {
            if (s->count == 0) bad(s->given, "0 is not allowed while opt_M_gap is thr: 1 to 4294967295");
            return;
        }
}

std::string settingField(const undercutSetting& s, const std::string& prefix) {
    const std::string name = s.setter->name;
    return name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : std::string();
}

int applyUndercutSetting(const flatLibrary& lib, const undercutSetting& s) {
    const char* name = s.setter->name;
    switch (s.setter->type) {
    case setterType::real: return lib.function<int (*)(const double*)>(name)(&s.real);
    case setterType::byte: return lib.function<int (*)(const uint8_t*)>(name)(&s.byte);
    case setterType::count: return lib.function<int (*)(const uint32_t*)>(name)(&s.count);
    case setterType::integer: return lib.function<int (*)(const int32_t*)>(name)(&s.integer);
    case setterType::text: return lib.function<int (*)(const char*)>(name)(s.text.c_str());
    }
    return 0;
}

} // namespace calvora
