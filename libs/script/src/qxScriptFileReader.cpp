// Reading script files: lines, comments, "scrdef" definitions, parameter declarations.
#include "qxScriptFileReader.h"
#include <mutex>
#include <string_view>

namespace qx::script {

namespace {

// The product's key for ".qxsscr" files. It only keeps the text from being read at a glance;
// it is no protection (the key ships with the library), so it may be replaced by a setting.
const unsigned char kDefaultScrambleKey[48] = {
    0x5a, 0xc3, 0x17, 0x8e, 0x21, 0xf4, 0x6b, 0x90, 0x3d, 0xa7, 0x0c, 0x52, 0xe9, 0x74, 0xb1, 0x2f,
    0x68, 0x0d, 0x9a, 0xc6, 0x33, 0x5f, 0xe2, 0x87, 0x1b, 0x4c, 0xd0, 0x79, 0xa5, 0x16, 0x6e, 0xf3,
    0x42, 0xbd, 0x08, 0x95, 0x57, 0xcb, 0x2a, 0x61, 0xde, 0x13, 0x8f, 0x3c, 0xb6, 0x70, 0x04, 0x99,
};

std::mutex& keyLock() {
    static std::mutex m;
    return m;
}

std::vector<unsigned char>& keyStore() {
    static std::vector<unsigned char> key(std::begin(kDefaultScrambleKey), std::end(kDefaultScrambleKey));
    return key;
}

constexpr std::u16string_view kBlanks = u" \t";

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Everything from the first "//" that stands outside a quoted text.
void cutComment(qx::string& line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char16_t c = line[i];
        if (quoted) {
            if (c == u'\\') ++i;  // the next character is ordinary
            else if (c == u'"') quoted = false;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'/' && i + 1 < line.size() && line[i + 1] == u'/') {
            line.resize(i);
            return;
        }
    }
}

bool startsDefinition(const qx::string& line) {
    static const std::u16string_view head = u"scrdef ";
    if (line.size() < head.size()) return false;
    return qx::string(line.substr(0, head.size())).lower() == head;
}

[[noreturn]] void badHead(const qx::string& sourceName, size_t line, const qx::string& head) {
    // The reader's caller wraps this in the file's read error; the text names where it is.
    throw errParsingException(qx::string::sformat(u"%s(%d): scrdef %s", sourceName.c_str(), static_cast<int>(line),
                                                  head.c_str()));
}

// name(param, ...)body. A name may be followed by blanks before "("; a blank inside a name
// is refused with the file and line, so no definition is ever dropped silently.
scriptfile::definition splitDefinition(const qx::string& raw, size_t line, const qx::string& sourceName) {
    qx::string text(raw);
    text.trim(kBlanks);
    scriptfile::definition d;
    d.line = line;

    const size_t open = text.find(u'(');
    qx::string name = text.substr(0, open == qx::string::npos ? text.size() : open);
    name.deleteTrailing(kBlanks);
    for (char16_t c : name)
        if (isBlank(c)) badHead(sourceName, line, text);
    d.name = name;
    if (open == qx::string::npos) return d;

    enum { params, body } state = params;
    bool quoted = false;
    for (size_t i = open + 1; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (state == body) {
            d.body.append(text, i, qx::string::npos);
            break;
        }
        if (!quoted && c == u')') {
            if (d.params.size() == 1) {
                qx::string only(d.params[0]);
                only.trim(kBlanks);
                if (only.empty()) d.params.clear();
            }
            state = body;
            continue;
        }
        if (!quoted && c == u',') {
            if (d.params.empty()) d.params.emplace_back();
            d.params.emplace_back();
            continue;
        }
        if (d.params.empty()) d.params.emplace_back();
        qx::string& cur = d.params.back();
        if (quoted && c == u'\\') {
            if (i + 1 < text.size()) cur.push_back(text[++i]);
            continue;
        }
        if (c == u'"') quoted = !quoted;
        cur.push_back(c);
    }
    return d;
}

} // namespace

std::vector<unsigned char> scriptScrambleKey() {
    std::lock_guard<std::mutex> g(keyLock());
    return keyStore();
}

void setScriptScrambleKey(const std::vector<unsigned char>& key) {
    std::lock_guard<std::mutex> g(keyLock());
    if (key.empty()) keyStore().assign(std::begin(kDefaultScrambleKey), std::end(kDefaultScrambleKey));
    else keyStore() = key;
}

void scrambleScriptBuffer(qx::binaryBuffer& buffer) {
    const std::vector<unsigned char> key = scriptScrambleKey();
    buffer.xxor(key.data(), key.size());
}

namespace scriptfile {

std::vector<definition> readDefinitions(const qx::string& text, const qx::string& sourceName) {
    std::vector<definition> defs;
    qx::string current;
    size_t currentLine = 0;
    bool inDefinition = false;

    auto finish = [&]() {
        if (inDefinition) defs.push_back(splitDefinition(current, currentLine, sourceName));
    };

    size_t pos = 0, lineNo = 0;
    while (pos < text.size()) {
        const size_t end = text.find_first_of(u"\r\n", pos);
        const size_t stop = end == qx::string::npos ? text.size() : end;
        qx::string line = text.substr(pos, stop - pos);
        ++lineNo;
        pos = stop;
        if (pos < text.size()) {
            // CR LF is one line end.
            if (text[pos] == u'\r' && pos + 1 < text.size() && text[pos + 1] == u'\n') ++pos;
            ++pos;
        }
        if (line.empty()) continue;
        line.deleteLeading(kBlanks);
        cutComment(line);
        if (startsDefinition(line)) {
            finish();
            current = line.substr(7);
            currentLine = lineNo;
            inDefinition = true;
        } else if (inDefinition) {
            current += line;
        }
    }
    finish();
    return defs;
}

void fillDefinitionTable(const std::vector<definition>& defs, qx::configStructure& table) {
    for (const definition& d : defs) {
        qx::configSet& section = table.section(d.name, true);
        // A later definition of the same name replaces the earlier one as a whole, so no
        // parameter of the earlier one lingers.
        section.clear();
        for (size_t i = 0; i < d.params.size(); ++i)
            section.setValue(qx::string::sformat(u"parameter%d", static_cast<int>(i + 1)), d.params[i]);
        section.setValue(u"script", d.body);
    }
}

functionParameter parseParameterDeclaration(const qx::string& text) {
    qx::string work(text);
    work.deleteLeading(kBlanks);

    // The default is split off first and keeps its case: names of files and folders are
    // case-sensitive here. Only "<" before the "=" opens a type.
    const size_t eq = work.find(u'=');
    qx::string head = work.substr(0, eq);
    qx::string def = eq == qx::string::npos ? qx::string() : work.substr(eq + 1);
    head.toLower();

    qx::string direction, type, name;
    const size_t lt = head.find(u'<');
    if (lt != qx::string::npos) {
        const size_t gt = head.find(u'>', lt + 1);
        if (gt == qx::string::npos) throw errParsingException(text);
        direction = head.substr(0, lt);
        type = head.substr(lt + 1, gt - lt - 1);
        name = head.substr(gt + 1);
    } else {
        const size_t blank = head.find_first_of(kBlanks);
        if (blank == qx::string::npos) {
            direction = head;
            name = head;
        } else {
            direction = head.substr(0, blank);
            name = head.substr(blank + 1);
        }
    }
    direction.deleteAll(kBlanks);
    type.deleteAll(kBlanks);
    name.deleteAll(kBlanks);

    if (direction != u"in") throw errParsingParamTypeException(direction);

    functionParameter p;
    p.mDirection = 0;
    try {
        p.mType = parseScriptType(type);
    } catch (...) {
        throw errParsingDataTypeException(type);
    }
    p.mName = name;

    def.trim(kBlanks);
    if (!def.empty()) {
        p.mpDefault.reset(valueProvider::createFrom(def, 0));
        if (!p.mpDefault) throw errParsingDefaultOfParamException(def, name);
    }
    return p;
}

std::shared_ptr<const definitionFile> readDefinitionFile(const qx::file& file) {
    auto defs = std::make_shared<definitionFile>();
    defs->mFile = file;
    // The time is taken before the bytes: a change made while reading then shows as newer.
    defs->mModified = file.lastModificationTime();

    // An existing file that cannot be read raises its read error here.
    qx::binaryBuffer buffer;
    buffer.readFromFile(file);
    if (file.name().extension().lower() == u"qxsscr") scrambleScriptBuffer(buffer);

    qx::configStructure& table = defs->mTable;
    try {
        // One byte is one character of the Windows Western code page.
        const qx::string text = qx::string::fromCp1252(
            std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()));
        buffer.clear();
        fillDefinitionTable(readDefinitions(text, file.fullName()), table);
    } catch (const qx::exception& e) {
        throw qx::readFileException(file, &e);
    } catch (...) {
        throw qx::readFileException(file);
    }
    return defs;
}

std::shared_ptr<function> functionFrom(const definitionFile& defs, const qx::string& functionName) {
    const qx::configStructure& table = defs.mTable;
    const int idx = table.sectionIdx(functionName.lower());
    if (idx < 0) return nullptr;
    const qx::configSet& section = table.section(static_cast<size_t>(idx));
    qx::string body;
    if (!section.getValue(u"script", body)) return nullptr;

    std::shared_ptr<statement> stmt(statementParser::instance()->createStatementFrom(body, 0),
                                    [](statement* s) { if (s) s->destroy(); });
    if (!stmt) return nullptr;

    auto fn = std::make_shared<function>();
    fn->mpBody = std::move(stmt);
    for (int n = 1;; ++n) {
        qx::string decl;
        if (!section.getValue(qx::string::sformat(u"parameter%d", n), decl)) break;
        fn->mDeclaredParameters.push_back(parseParameterDeclaration(decl));
    }
    fn->mFile = defs.mFile;
    fn->mModified = defs.mModified;
    return fn;
}

std::shared_ptr<function> loadFunction(const qx::file& file, const qx::string& functionName) {
    return functionFrom(*readDefinitionFile(file), functionName);
}

} // namespace scriptfile

} // namespace qx::script
