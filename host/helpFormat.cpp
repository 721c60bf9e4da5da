#include "helpFormat.h"
#include <set>
#include <sstream>
#include <vector>

namespace calvora {

namespace {

// The parser's own names for a value whose command named it not.
struct plainName {
    const char* parser;
    const char* shown;
};
constexpr plainName kPlainNames[] = {{"TEXT", "VALUE"}, {"INT", "N"}, {"UINT", "N"}, {"FLOAT", "NUMBER"}};

// The value's name as its command gave it: the parser appends each check's own marker after a
// colon ("DIR:DIR", "TEXT:{gpu,cpu,all}").
std::string valueName(const CLI::Option& opt) {
    std::string name = opt.get_type_name();
    name = name.substr(0, name.find(':'));
    for (const plainName& p : kPlainNames)
        if (name == p.parser) return p.shown;
    return name;
}

std::string namesOf(const std::set<CLI::Option*>& options) {
    std::string names;
    for (const CLI::Option* o : options) names += (names.empty() ? "" : ", ") + o->get_name();
    return names;
}

} // namespace

helpFormat::helpFormat() {
    label("Positionals", "Operands");
}

// The usage line without the operands a command takes only to name them as wrong (no group).
std::string helpFormat::make_usage(const CLI::App* app, std::string name) const {
    std::ostringstream out;
    out << get_label("Usage") << ":" << (name.empty() ? "" : " ") << name;
    if (!app->get_options([](const CLI::Option* o) { return o->nonpositional(); }).empty())
        out << " [" << get_label("OPTIONS") << "]";
    for (const CLI::Option* o : app->get_options())
        if (o->get_positional() && !o->get_group().empty()) out << " " << make_option_usage(o);
    if (!app->get_subcommands([](const CLI::App* s) { return !s->get_name().empty(); }).empty())
        out << " " << (app->get_require_subcommand_min() == 0 ? "[" + get_label("SUBCOMMAND") + "]" : get_label("SUBCOMMAND"));
    out << "\n";
    return out.str();
}

std::string helpFormat::make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const {
    if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
    return make_description(app) + make_usage(app, name) + make_positionals(app) + optionGroup(app) +
           make_subcommands(app, mode) + "\n" + make_footer(app);
}

// A command that takes its level's options (db parttypes --config-db DIR) lists them with its own.
std::string helpFormat::optionGroup(const CLI::App* app) const {
    std::vector<const CLI::Option*> options = app->get_options([](const CLI::Option* o) { return o->nonpositional(); });
    const CLI::App* level = app->get_parent();
    if (app->get_fallthrough() && level)
        for (const CLI::Option* o : level->get_options())
            if (o->nonpositional() && o != level->get_help_ptr()) options.push_back(o);
    return options.empty() ? std::string() : make_group(get_label("Options"), false, options);
}

std::string helpFormat::make_option_opts(const CLI::Option* opt) const {
    if (opt->get_positional() || opt->get_type_size() == 0) return {};
    std::string text;
    if (const std::string name = valueName(*opt); !name.empty()) text += " " + name;
    if (opt->get_required()) text += " " + get_label("REQUIRED");
    return text;
}

std::string helpFormat::make_option_desc(const CLI::Option* opt) const {
    std::string text = opt->get_description();
    if (!opt->get_needs().empty()) text += " (needs " + namesOf(opt->get_needs()) + ")";
    if (!opt->get_excludes().empty()) text += " (not with " + namesOf(opt->get_excludes()) + ")";
    return text;
}

} // namespace calvora
