#include "usageFault.h"
#include <algorithm>
#include <iostream>
#include <iterator>
#include "commands/closeNames.h"
#include "commands/outputText.h"
#include "exitCodes.h"

namespace calvora {

namespace {

// The name of the last operand of every level; it has no group, so the help leaves it out.
constexpr const char* kStray = "STRAY";

using levels = std::vector<const CLI::App*>;

// The levels of the command line: the program, then each command chosen below it.
levels chosenLevels(const CLI::App& app) {
    levels chain;
    for (const CLI::App* at = &app; at;) {
        chain.push_back(at);
        const std::vector<CLI::App*> chosen = at->get_subcommands();
        at = chosen.empty() ? nullptr : chosen.front();
    }
    return chain;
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

bool isOptionWord(const std::string& word) {
    return word.size() > 1 && word[0] == '-' && word != "--";
}

// "calvora geometry": the names from the top down to `app`.
std::string pathOf(const CLI::App& app) {
    return app.get_parent() ? pathOf(*app.get_parent()) + " " + app.get_name() : app.get_name();
}

std::vector<std::string> strayOperands(const CLI::App& app) {
    const CLI::Option* stray = app.get_option_no_throw(kStray);
    return stray ? stray->results() : std::vector<std::string>();
}

bool takesOperands(const CLI::App& app) {
    const std::vector<const CLI::Option*> own =
        app.get_options([](const CLI::Option* o) { return o->get_positional() && !o->get_group().empty(); });
    return !own.empty();
}

std::string quoted(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "'" : ", '") + shownName(w) + "'";
    return text;
}

// "--out --quiet": the parser takes the next word as the value, whatever it is.
wrongWord optionAsValue(const levels& chain) {
    std::vector<std::string> names;
    for (const CLI::App* level : chain) {
        const std::vector<std::string> own = optionNames(*level);
        names.insert(names.end(), own.begin(), own.end());
    }
    const auto isName = [&](const std::string& w) {
        return isOptionWord(w) && std::find(names.begin(), names.end(), w.substr(0, w.find('='))) != names.end();
    };
    for (const CLI::App* level : chain)
        for (const CLI::Option* o : level->get_options()) {
            if (o->get_positional() || o->get_type_size() == 0) continue;
            for (const std::string& value : o->results())
                if (isName(value)) return {o->get_name() + " needs a value: '" + value + "' is an option", level};
        }
    return {};
}

// Every command below `app`, however deep.
void commandsBelow(const CLI::App& app, levels& out) {
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
        out.push_back(sub);
        commandsBelow(*sub, out);
    }
}

bool hasOption(const CLI::App& app, const std::string& name) {
    const std::vector<std::string> own = optionNames(app);
    return std::find(own.begin(), own.end(), name) != own.end();
}

bool picksCommands(const CLI::App& app) { return !app.get_subcommands([](const CLI::App*) { return true; }).empty(); }

// Where each chosen level's own words start: after the word that chose it. Empty when a level's
// name is not found among the words.
std::vector<size_t> levelStarts(const levels& chain, const std::vector<std::string>& words) {
    std::vector<size_t> starts{0};
    for (size_t k = 1; k < chain.size(); ++k) {
        size_t at = starts.back();
        while (at < words.size() && !chain[k]->check_name(words[at])) ++at;
        if (at == words.size()) return {};
        starts.push_back(at + 1);
    }
    return starts;
}

// The option words of level i, a level that picks commands, given before its command: before the
// word that chose the next level or, at the last level, before its first stray word (a mistyped
// command). Unplaced words: every option word the level did not know.
std::vector<std::string> optionsBeforeCommand(const levels& chain, size_t i, const std::vector<std::string>& words,
                                              const std::vector<size_t>& starts) {
    const std::vector<std::string> unknown = chain[i]->remaining();
    std::vector<std::string> found;
    const auto take = [&](const std::string& w) {
        if (isOptionWord(w) && std::find(unknown.begin(), unknown.end(), w) != unknown.end()) found.push_back(w);
    };
    if (starts.empty()) {
        for (const std::string& w : unknown) take(w);
        return found;
    }
    const std::vector<std::string> stray = strayOperands(*chain[i]);
    const size_t end = i + 1 < chain.size() ? starts[i + 1] - 1 : words.size();
    for (size_t at = starts[i]; at < end && words[at] != "--"; ++at) {
        if (!stray.empty() && words[at] == stray.front()) break;
        take(words[at]);
    }
    return found;
}

// "'mesh info'", or "'A', 'B' or 'C'".
std::string commandList(const levels& commands) {
    std::string text;
    for (size_t k = 0; k < commands.size(); ++k) {
        const std::string path = pathOf(*commands[k]);
        text += (k == 0 ? "'" : k + 1 == commands.size() ? " or '" : ", '") + path.substr(path.find(' ') + 1) + "'";
    }
    return text;
}

std::vector<std::string> optionNamesOf(const levels& commands) {
    std::vector<std::string> names;
    for (const CLI::App* c : commands) {
        const std::vector<std::string> own = optionNames(*c);
        names.insert(names.end(), own.begin(), own.end());
    }
    return names;
}

// name, an option word level i does not know, given before its command: named with the nearest
// command on the line that has it, else with those below the last command given that have it,
// else an unknown option, matched with the options of the commands from level i down.
wrongWord optionAnswer(const levels& chain, size_t i, const levels& below, const std::string& name) {
    levels owners;
    for (size_t k = i + 1; k < chain.size() && owners.empty(); ++k)
        if (hasOption(*chain[k], name)) owners.push_back(chain[k]);
    if (owners.empty())
        std::copy_if(below.begin(), below.end(), std::back_inserter(owners), [&](const CLI::App* c) { return hasOption(*c, name); });
    if (!owners.empty())
        return {name + " belongs to " + commandList(owners) + " and goes after it",
                owners.size() == 1 ? owners.front() : chain.back()};
    levels around(chain.begin() + static_cast<std::ptrdiff_t>(i), chain.end());
    around.insert(around.end(), below.begin(), below.end());
    return {unknownName("option", name, optionNamesOf(around)), chain[i]};
}

// A word that starts with "-" before a level's command is an option, whatever follows it: the
// level does not know it, and the parser took its value for a command ("calvora --weld 1 mesh
// info FILE" said "unknown command '1'").
wrongWord optionBeforeCommand(const levels& chain, const std::vector<std::string>& words) {
    const std::vector<size_t> starts = levelStarts(chain, words);
    levels below;
    if (picksCommands(*chain.back())) commandsBelow(*chain.back(), below);
    for (size_t i = 0; i < chain.size(); ++i) {
        if (!picksCommands(*chain[i])) continue;
        const std::vector<std::string> before = optionsBeforeCommand(chain, i, words, starts);
        if (!before.empty()) return optionAnswer(chain, i, below, before.front().substr(0, before.front().find('=')));
    }
    return {};
}

// An unknown option at `level`, named with the options it was likely meant as: the level's own and
// those of the commands below it that hand it the options they do not know.
wrongWord unknownOption(const levels& chain) {
    for (size_t i = 0; i < chain.size(); ++i) {
        for (const std::string& word : chain[i]->remaining()) {
            if (!isOptionWord(word)) continue;
            std::vector<std::string> names = optionNames(*chain[i]);
            for (size_t k = i + 1; k < chain.size() && chain[k]->get_fallthrough(); ++k) {
                const std::vector<std::string> below = optionNames(*chain[k]);
                names.insert(names.end(), below.begin(), below.end());
            }
            return {unknownName("option", word.substr(0, word.find('=')), names), chain[i]};
        }
    }
    return {};
}

// The first level that holds operands where there are none to take, with those words.
struct strayWords {
    const CLI::App* level = nullptr;
    std::vector<std::string> words;
};

strayWords firstStray(const levels& chain) {
    for (const CLI::App* level : chain)
        if (std::vector<std::string> words = strayOperands(*level); !words.empty()) return {level, std::move(words)};
    return {};
}

// A stray word where a level picks a command is an unknown command, unless it came after "--".
bool picksCommand(const strayWords& stray) {
    const std::vector<std::string> left = stray.level->remaining();
    return std::find(left.begin(), left.end(), "--") == left.end() &&
           !stray.level->get_subcommands([](const CLI::App*) { return true; }).empty();
}

// Named before any unknown option: the options after a mistyped command are that command's own,
// and only the command's name tells what was meant.
wrongWord unknownCommand(const levels& chain) {
    const strayWords stray = firstStray(chain);
    if (!stray.level || !picksCommand(stray)) return {};
    return {unknownName("command", stray.words.front(), commandNames(*stray.level)), stray.level};
}

// Operands the command does not take.
wrongWord strayOperand(const levels& chain) {
    const strayWords stray = firstStray(chain);
    if (!stray.level) return {};
    if (!takesOperands(*stray.level)) return {pathOf(*stray.level) + " takes no operands: " + quoted(stray.words), stray.level};
    return {std::string(stray.words.size() > 1 ? "unexpected operands " : "unexpected operand ") + quoted(stray.words),
            stray.level};
}

// "--out: 1 required FILE missing", the parser's word for an option at the end without its value.
std::string valueMissingAtEnd(const CLI::Error& e, const levels& chain) {
    if (!dynamic_cast<const CLI::ArgumentMismatch*>(&e)) return {};
    const std::string what = e.what();
    const size_t colon = what.find(": ");
    if (colon == std::string::npos || what.find(" required ") == std::string::npos || !what.ends_with(" missing"))
        return {};
    const std::string name = what.substr(0, colon);
    for (const CLI::App* level : chain) {
        const std::vector<std::string> own = optionNames(*level);
        if (std::find(own.begin(), own.end(), name) != own.end()) return name + " needs a value";
    }
    return {};
}

void printFault(const std::string& what, const CLI::App& level) {
    std::cerr << "calvora: " << shownLine(what) << "\n"
              << level.get_formatter()->make_help(&level, pathOf(level), CLI::AppFormatMode::Normal);
}

} // namespace

std::vector<std::string> helpWordAsFlag(std::vector<std::string> args) {
    if (args.empty() || args.front() != "help") return args;
    args.erase(args.begin());
    args.push_back("--help");
    return args;
}

void takeStrayOperands(CLI::App& app) {
    if (!app.get_option_no_throw(kStray))
        app.add_option(kStray, [](const CLI::results_t&) { return true; })
            ->expected(CLI::detail::expected_max_vector_size)
            ->group("");
    for (CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) takeStrayOperands(*sub);
}

wrongWord findWrongWord(const CLI::App& app, const std::vector<std::string>& words, bool helpAsked) {
    const levels chain = chosenLevels(app);
    if (!helpAsked)
        if (wrongWord w = optionAsValue(chain)) return w;
    if (wrongWord w = optionBeforeCommand(chain, words)) return w;
    if (wrongWord w = unknownCommand(chain)) return w;
    if (wrongWord w = unknownOption(chain)) return w;
    return helpAsked ? wrongWord{} : strayOperand(chain);
}

int usageFault(const CLI::App& app, const std::vector<std::string>& words, const CLI::Error& e) {
    if (const wrongWord w = findWrongWord(app, words)) return usageFault(w);
    const levels chain = chosenLevels(app);
    const std::string missing = valueMissingAtEnd(e, chain);
    // The usage of the command chosen last.
    printFault(missing.empty() ? std::string(e.what()) : missing, *chain.back());
    return exitUsage;
}

int usageFault(const wrongWord& w) {
    printFault(w.what, *w.level);
    return exitUsage;
}

} // namespace calvora
