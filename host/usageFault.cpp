#include "usageFault.h"
#include <iostream>
#include "commands/closeNames.h"
#include "exitCodes.h"

namespace calvora {

namespace {

const CLI::App* chosenBelow(const CLI::App* app) {
    const std::vector<CLI::App*> chosen = app->get_subcommands();
    return chosen.empty() ? nullptr : chosen.front();
}

std::vector<std::string> optionNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* o : app.get_options()) {
        for (const std::string& n : o->get_snames()) names.push_back("-" + n);
        for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
    }
    return names;
}

std::vector<std::string> commandNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
        names.push_back(sub->get_name());
    return names;
}

std::string unknownAt(const CLI::App& app, const std::string& word) {
    if (word.size() > 1 && word[0] == '-' && word != "--")
        return unknownName("option", word.substr(0, word.find('=')), optionNames(app));
    if (app.get_subcommands([](const CLI::App*) { return true; }).empty()) return {};
    return unknownName("command", word, commandNames(app));
}

// "calvora geometry": the names from the top down to `app`.
std::string pathOf(const CLI::App& app) {
    return app.get_parent() ? pathOf(*app.get_parent()) + " " + app.get_name() : app.get_name();
}

} // namespace

std::vector<std::string> helpWordAsFlag(std::vector<std::string> args) {
    if (args.empty() || args.front() != "help") return args;
    args.erase(args.begin());
    args.push_back("--help");
    return args;
}

std::string unknownWord(const CLI::App& app, const CLI::App*& level) {
    for (const CLI::App* at = &app; at; at = chosenBelow(at)) {
        const std::vector<std::string> left = at->remaining();
        if (left.empty()) continue;
        std::string what = unknownAt(*at, left.front());
        if (!what.empty()) level = at;
        return what;
    }
    return {};
}

int usageFault(const CLI::App& app, const CLI::Error& e) {
    const CLI::App* level = nullptr;
    const std::string unknown = unknownWord(app, level);
    // With an unknown word, the usage of the level it is on, not of a command chosen after it.
    std::cerr << "calvora: " << (level ? unknown : std::string(e.what())) << "\n"
              << (level ? level->get_formatter()->make_help(level, pathOf(*level), CLI::AppFormatMode::Normal)
                        : app.help());
    return exitUsage;
}

} // namespace calvora
