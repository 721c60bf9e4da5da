// The help of every command in one form: each value shown by the name its command gives it,
// without the option parser's type and check markers, and a level's options listed again in the
// help of each command below it that accepts them.
#pragma once
#include <CLI/CLI.hpp>
#include <string>

namespace calvora {

class helpFormat : public CLI::Formatter {
public:
    helpFormat();
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
    std::string make_usage(const CLI::App* app, std::string name) const override;
    std::string make_option_opts(const CLI::Option* opt) const override;
    std::string make_option_desc(const CLI::Option* opt) const override;

private:
    std::string optionGroup(const CLI::App* app) const;
};

} // namespace calvora
