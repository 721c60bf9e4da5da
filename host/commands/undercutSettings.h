// --set NAME=VALUE of the undercut tool: only the library's own setter names,
// each value parsed as its field's type before any setter is looked up.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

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
    std::string given;  // "NAME=VALUE" as the command line had it
    double real = 0;
    uint8_t byte = 0;
    uint32_t count = 0;
    int32_t integer = 0;
    std::string text;
};

// "NAME=VALUE"; throws CLI::ValidationError naming what is wrong, also for a value the library
// refuses whatever the mesh (an angle field out of its range, a method it does not have).
undercutSetting parseUndercutSetting(const std::string& arg);

// The settings of one command as a whole: throws CLI::ValidationError for a combination that
// computation (prefix "div_" or "opt_") surely refuses.
void checkUndercutSettings(const std::vector<undercutSetting>& settings, const std::string& prefix);

// The field a setting sets ("f_wid" for opt_f_wid) when it is of the record with that prefix;
// empty otherwise.
std::string settingField(const undercutSetting& s, const std::string& prefix);

// Calls the setter of `s` in `lib`; returns its status.
int applyUndercutSetting(const flatLibrary& lib, const undercutSetting& s);

} // namespace calvora
