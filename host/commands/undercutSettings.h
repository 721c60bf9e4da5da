// --set NAME=VALUE of the undercut tool: only the library's own setter names,
// each value parsed as its field's type before any setter is looked up.
#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace calvora {

class flatLibrary;

enum class setterType { real, byte, text, count, integer };

struct undercutSetter {
    const char* name;  // the export, e.g. "div_f_eps"
    setterType type;
};

// The 56 setters of the two parameter records.
std::span<const undercutSetter> undercutSetters();

// One parsed setting.
struct undercutSetting {
    const undercutSetter* setter = nullptr;
    double real = 0;
    uint8_t byte = 0;
    uint32_t count = 0;
    int32_t integer = 0;
    std::string text;
};

// "NAME=VALUE"; throws CLI::ValidationError naming what is wrong.
undercutSetting parseUndercutSetting(const std::string& arg);

// Calls the setter of `s` in `lib`; returns its status.
int applyUndercutSetting(const flatLibrary& lib, const undercutSetting& s);

} // namespace calvora
