// Reading script files: lines, comments, "scrdef" definitions, parameter declarations.
#include "qxScriptFileReader.h"
#include <array>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string_view>
#include "qxScriptParsePlace.h"
#include "qxScriptSplit.h"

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

using split::kBlanks;
using split::trimmed;

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The lines of a text (of bytes or of characters): f(line, its 1-based number, its offset)
// for each one that is not empty. A carriage return or a line feed ends a line; CR LF is one end.
template <class C, class F>
void forEachLine(std::basic_string_view<C> text, size_t firstLine, F&& f) {
    size_t pos = 0, lineNo = firstLine - 1;
    while (pos < text.size()) {
        size_t stop = pos;
        while (stop < text.size() && text[stop] != C('\r') && text[stop] != C('\n')) ++stop;
        const size_t start = pos;
        ++lineNo;
        pos = stop;
        if (pos < text.size()) {
            if (text[pos] == C('\r') && pos + 1 < text.size() && text[pos + 1] == C('\n')) ++pos;
            ++pos;
        }
        if (stop > start) f(text.substr(start, stop - start), lineNo, start);
    }
}

// A line as the reader sees it: leading blanks and tabs gone, and everything from the first
// "//" that stands outside a quoted text.
template <class C>
std::basic_string_view<C> readableLine(std::basic_string_view<C> line) {
    size_t from = 0;
    while (from < line.size() && (line[from] == C(' ') || line[from] == C('\t'))) ++from;
    line.remove_prefix(from);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const C c = line[i];
        if (quoted) {
            if (c == C('\\')) ++i;  // the next character is ordinary
            else if (c == C('"')) quoted = false;
        } else if (c == C('"')) {
            quoted = true;
        } else if (c == C('/') && i + 1 < line.size() && line[i + 1] == C('/')) {
            return line.substr(0, i);
        }
    }
    return line;
}

// "scrdef " in any case starts a definition (no other letters lower-case to these).
constexpr size_t kHeadSize = 7;

template <class C>
bool startsDefinition(std::basic_string_view<C> line) {
    static constexpr char head[] = "scrdef ";
    if (line.size() < kHeadSize) return false;
    for (size_t i = 0; i < kHeadSize; ++i) {
        C c = line[i];
        if (c >= C('A') && c <= C('Z')) c = C(c - C('A') + C('a'));
        if (c != C(head[i])) return false;
    }
    return true;
}

[[noreturn]] void badHead(const qx::string& sourceName, size_t line, const qx::string& head) {
    // The reader's caller wraps this in the file's read error; the text names where it is.
    throw errParsingException(qx::string::sformat(u"%s(%d): scrdef %s", sourceName.c_str(), static_cast<int>(line),
                                                  head.c_str()));
}

// One parameter text as written: inside a quoted text a backslash keeps the next character
// and is itself dropped.
qx::string unescapedParam(std::u16string_view raw) {
    qx::string out;
    out.reserve(raw.size());
    bool quoted = false;
    for (size_t i = 0; i < raw.size(); ++i) {
        const char16_t c = raw[i];
        if (quoted && c == u'\\') {
            if (i + 1 < raw.size()) out.push_back(raw[++i]);
            continue;
        }
        if (c == u'"') quoted = !quoted;
        out.push_back(c);
    }
    return out;
}

// A definition's text after "scrdef" (lines joined): name(param, ...)body. Views into the
// text, only the parameters are copies.
struct definitionParts {
    std::u16string_view head;  // the whole text, trimmed
    std::u16string_view name;  // without the blanks before "("
    std::vector<qx::string> params;
    std::u16string_view body;
};

// Commas and the closing parenthesis count outside quoted texts. "()" and a list of blanks
// alone mean no parameter; a text without ")" has no body. written, when given, gets each
// parameter as it stands in the text, before its escapes are resolved.
definitionParts splitParts(std::u16string_view raw, std::vector<std::u16string_view>* written = nullptr) {
    definitionParts d;
    const std::u16string_view text = trimmed(raw);
    d.head = text;
    d.body = text.substr(text.size());  // none: empty, where it would stand
    const size_t open = text.find(u'(');
    d.name = text.substr(0, open);
    while (!d.name.empty() && isBlank(d.name.back())) d.name.remove_suffix(1);
    if (open == std::u16string_view::npos) return d;

    bool quoted = false, escaped = false, listed = false;
    size_t start = open + 1;
    auto finishParam = [&](size_t end) {
        const std::u16string_view p = text.substr(start, end - start);
        d.params.push_back(escaped ? unescapedParam(p) : qx::string(p));
        if (written) written->push_back(p);
        escaped = false;
    };
    for (size_t i = open + 1; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (!quoted && c == u')') {
            if (listed || i > start) finishParam(i);
            if (d.params.size() == 1 && trimmed(d.params[0]).empty()) {
                d.params.clear();
                if (written) written->clear();
            }
            d.body = text.substr(i + 1);
            return d;
        }
        if (!quoted && c == u',') {
            finishParam(i);
            start = i + 1;
            listed = true;
        } else if (quoted && c == u'\\') {
            escaped = true;
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
        }
    }
    if (listed || text.size() > start) finishParam(text.size());
    return d;
}

// name(param, ...)body. A name may be followed by blanks before "("; a blank inside a name
// is refused with the file and line, so no definition is ever dropped silently.
scriptfile::definition splitDefinition(const qx::string& raw, size_t line, const qx::string& sourceName) {
    definitionParts parts = splitParts(raw);
    for (char16_t c : parts.name)
        if (isBlank(c)) badHead(sourceName, line, qx::string(parts.head));
    scriptfile::definition d;
    d.line = line;
    d.name.assign(parts.name);
    d.params = std::move(parts.params);
    d.body.assign(parts.body);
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

std::vector<definition> readDefinitions(const qx::string& text, const qx::string& sourceName, size_t firstLine) {
    std::vector<definition> defs;
    qx::string current;
    size_t currentLine = 0;
    bool inDefinition = false;

    auto finish = [&]() {
        if (inDefinition) defs.push_back(splitDefinition(current, currentLine, sourceName));
    };
    forEachLine(std::u16string_view(text), firstLine, [&](std::u16string_view raw, size_t lineNo, size_t) {
        const std::u16string_view line = readableLine(raw);
        if (startsDefinition(line)) {
            finish();
            current.assign(line.substr(kHeadSize));
            currentLine = lineNo;
            inDefinition = true;
        } else if (inDefinition) {
            current.append(line);
        }
    });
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

namespace {

// A piece of a declaration as it counts: without blanks or tabs, lower-cased.
qx::string compactLower(std::u16string_view piece) {
    qx::string out;
    out.reserve(piece.size());
    for (char16_t c : piece)
        if (!isBlank(c)) out.push_back(c);
    out.toLower();
    return out;
}

} // namespace

functionParameter parseParameterDeclaration(const qx::string& text) {
    std::u16string_view work(text);
    work.remove_prefix(std::min(work.find_first_not_of(kBlanks), work.size()));

    // The default is split off first and keeps its case: names of files and folders are
    // case-sensitive here. Only "<" before the "=" opens a type.
    const size_t eq = work.find(u'=');
    const std::u16string_view head = work.substr(0, eq);
    const std::u16string_view def = eq == std::u16string_view::npos ? std::u16string_view() : trimmed(work.substr(eq + 1));

    std::u16string_view direction, type, name;
    const size_t lt = head.find(u'<');
    if (lt != std::u16string_view::npos) {
        const size_t gt = head.find(u'>', lt + 1);
        if (gt == std::u16string_view::npos) throw errParsingException(text);
        direction = head.substr(0, lt);
        type = head.substr(lt + 1, gt - lt - 1);
        name = head.substr(gt + 1);
    } else {
        const size_t blank = head.find_first_of(kBlanks);
        direction = head.substr(0, blank);
        name = blank == std::u16string_view::npos ? head : head.substr(blank + 1);
    }

    const qx::string directionName = compactLower(direction);
    if (directionName != u"in") throw errParsingParamTypeException(directionName);

    functionParameter p;
    p.mDirection = 0;
    const qx::string typeName = compactLower(type);
    try {
        p.mType = parseScriptType(typeName);
    } catch (...) {
        throw errParsingDataTypeException(typeName);
    }
    p.mName = compactLower(name);
    p.mKey = qx::scString(p.mName);

    if (!def.empty()) {
        const qx::string defText(def);
        p.mpDefault.reset(valueProvider::createFrom(defText, 0));
        if (!p.mpDefault) throw errParsingDefaultOfParamException(defText, p.mName);
    }
    return p;
}

namespace {

// One indexed definition, split as the whole-file reader splits it: its piece of the file
// starts with its "scrdef" line and holds no other.
definition definitionAt(const definitionFile& defs, const definitionFile::place& at) {
    const std::string_view piece = defs.bytes().substr(at.begin, at.end - at.begin);
    std::vector<definition> one = readDefinitions(qx::string::fromCp1252(piece), defs.mFile.fullName(), at.line);
    return std::move(one.front());
}

// The same definition's text after "scrdef" as that reader joins it (comments cut, lines
// joined), converted once; most definitions lie on one line and need no joining.
qx::string joinedText(const definitionFile& defs, const definitionFile::place& at) {
    const std::string_view piece = defs.bytes().substr(at.begin, at.end - at.begin);
    std::string_view first;
    std::string joined;
    bool head = true;
    forEachLine(piece, 1, [&](std::string_view raw, size_t, size_t) {
        const std::string_view line = readableLine(raw);
        if (head) {
            first = line.substr(kHeadSize);
            head = false;
        } else if (!line.empty()) {
            if (joined.empty()) joined.assign(first);
            joined.append(line);
        }
    });
    return qx::string::fromCp1252(joined.empty() ? first : std::string_view(joined));
}

std::string_view trimmedName(std::string_view head) {
    std::string_view name = head.substr(0, head.find('('));
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    return name;
}

} // namespace

namespace {

// Characters per name that the index reserves for (more only grow its text).
constexpr size_t kNameGuess = 12;

std::string_view withoutLeadingBlanks(std::string_view line) {
    size_t blanks = 0;
    while (blanks < line.size() && (line[blanks] == ' ' || line[blanks] == '\t')) ++blanks;
    return line.substr(blanks);
}

// FNV-1a over the code units of a lower-cased name.
uint64_t nameHash(std::u16string_view name) {
    uint64_t h = 14695981039346656037ull;
    for (char16_t c : name) h = (h ^ c) * 1099511628211ull;
    return h;
}

} // namespace

// The hash bits a slot keeps beside a position (none once positions take all 32 bits).
uint32_t definitionFile::tagOf(uint64_t hash) const {
    return mPositionBits >= 32 ? 0 : static_cast<uint32_t>(hash >> 32) << mPositionBits;
}

// The slot holding that name, or the free slot where the probe ends.
size_t definitionFile::slotOf(std::u16string_view lowerName, uint64_t hash) const {
    const size_t mask = mSlots.size() - 1;
    const uint32_t tag = tagOf(hash);
    const uint32_t positions = positionMask();
    const std::u16string_view names(mNameText);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint32_t held = mSlots[i];
        if (held == 0) return i;
        if ((held & ~positions) != tag) continue;
        const auto [from, length] = mNames[(held & positions) - 1];
        if (names.substr(from, length) == lowerName) return i;
    }
}

std::ptrdiff_t definitionFile::position(std::u16string_view lowerName) const {
    if (mSlots.empty()) return -1;
    const uint32_t held = mSlots[slotOf(lowerName, nameHash(lowerName))];
    return static_cast<std::ptrdiff_t>(held & positionMask()) - 1;
}

const definitionFile::place* definitionFile::find(std::u16string_view lowerName) const {
    const std::ptrdiff_t at = position(lowerName);
    return at < 0 ? nullptr : &mPlaces[static_cast<size_t>(at)];
}

uint64_t definitionFile::hashOf(std::u16string_view lowerName) { return nameHash(lowerName); }

void definitionFile::ahead(uint64_t hash) const {
    if (!mSlots.empty()) __builtin_prefetch(&mSlots[hash & (mSlots.size() - 1)], 1);
}

void definitionFile::add(std::u16string_view lowerName, const place& where) { add(lowerName, nameHash(lowerName), where); }

void definitionFile::add(std::u16string_view lowerName, uint64_t hash, const place& where) {
    // At most half full, so a probe stays short.
    if (2 * (mPlaces.size() + 1) > mSlots.size()) grow();
    uint32_t& slot = mSlots[slotOf(lowerName, hash)];
    if (slot != 0) {
        mPlaces[(slot & positionMask()) - 1] = where;
        return;
    }
    mNames.emplace_back(mNameText.size(), lowerName.size());
    mNameText.append(lowerName);
    mPlaces.push_back(where);
    slot = tagOf(hash) | static_cast<uint32_t>(mPlaces.size());
}

// A table of that many slots (a power of two), empty; a position + 1 (at most half of them)
// fits in the bits below its tags.
void definitionFile::assignSlots(size_t count) {
    mSlots.assign(count, 0);
    mPositionBits = 0;
    while ((size_t(1) << mPositionBits) < count) ++mPositionBits;
}

void definitionFile::reserve(size_t definitions) {
    mPlaces.reserve(definitions);
    mNames.reserve(definitions);
    mNameText.reserve(definitions * kNameGuess);
    size_t slots = 16;
    while (slots < 2 * definitions) slots *= 2;
    if (slots > mSlots.size() && mPlaces.empty()) assignSlots(slots);
}

void definitionFile::grow() {
    assignSlots(std::max<size_t>(16, 2 * mSlots.size()));
    const std::u16string_view names(mNameText);
    for (size_t k = 0; k < mPlaces.size(); ++k) {
        const std::u16string_view name = names.substr(mNames[k].first, mNames[k].second);
        const uint64_t hash = nameHash(name);
        mSlots[slotOf(name, hash)] = tagOf(hash) | static_cast<uint32_t>(k + 1);
    }
}

void indexDefinitions(definitionFile& defs) {
    const std::string_view bytes = defs.bytes();
    // Counted first, so the index is laid out once rather than grown and copied.
    size_t count = 0;
    forEachLine(bytes, 1, [&count](std::string_view raw, size_t, size_t) {
        if (startsDefinition(withoutLeadingBlanks(raw))) ++count;
    });
    defs.reserve(count);
    definitionFile::place current;
    bool inDefinition = false;
    // The definition's text up to its "(": a view of its first line, or gathered when the
    // name runs over more lines (it rarely does).
    std::string_view head;
    std::string gathered;
    bool headDone = false;

    // Names wait a few definitions before they go in, while their slots are fetched: in a
    // large module each slot is a cache miss, and this pass would otherwise wait for each.
    struct waiting {
        qx::string name;
        uint64_t hash = 0;
        definitionFile::place where;
    };
    constexpr size_t kAhead = 8;
    std::array<waiting, kAhead> queue;
    size_t queued = 0, added = 0;
    auto addWaiting = [&](size_t upTo) {
        for (; added < upTo; ++added) {
            waiting& w = queue[added % kAhead];
            defs.add(w.name, w.hash, w.where);
        }
    };

    auto finish = [&](size_t end) {
        if (!inDefinition) return;
        current.end = end;
        const std::string_view name = trimmedName(head);
        // A blank inside a name: the full split reports it with the file and the line.
        if (name.find_first_of(" \t") != std::string_view::npos) {
            addWaiting(queued);
            definitionAt(defs, current);
        }
        if (queued - added == kAhead) addWaiting(added + 1);
        waiting& w = queue[queued++ % kAhead];
        w.name = qx::string::fromCp1252(name).lower();
        w.hash = definitionFile::hashOf(w.name);
        w.where = current;
        defs.ahead(w.hash);
    };
    forEachLine(bytes, 1, [&](std::string_view raw, size_t lineNo, size_t start) {
        // A comment cannot start inside "scrdef ", so the head test needs no comment cut.
        if (startsDefinition(withoutLeadingBlanks(raw))) {
            finish(start);
            current = {start, 0, lineNo};
            inDefinition = true;
            head = readableLine(raw).substr(kHeadSize);
            headDone = head.find('(') != std::string_view::npos;
            if (!headDone) head = gathered.assign(head);
        } else if (inDefinition && !headDone) {
            const std::string_view line = readableLine(raw);
            head = gathered.append(line);
            headDone = line.find('(') != std::string_view::npos;
        }
    });
    finish(bytes.size());
    addWaiting(queued);
    defs.mFailed = decltype(defs.mFailed)(defs.size(), defs.mFailed.get_allocator());
}

namespace {

// A plain file's bytes straight into the version's arena: a large file then lies on huge pages
// (a fresh ordinary page costs more to fault in than the indexing pass spends on it) and is
// copied once. False leaves the read to the buffer, with its errors: a special file, one that
// cannot be opened, one whose size changed under the read.
bool readIntoArena(definitionFile& defs, const qx::file& file) {
    struct descriptor {
        int fd;
        ~descriptor() {
            if (fd >= 0) ::close(fd);
        }
    } in{::open(file.utf8().c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st;
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return false;
    const size_t size = static_cast<size_t>(st.st_size);
    char* room = static_cast<char*>(defs.mArena.get()->take(size));
    for (size_t done = 0; done < size;) {
        const ssize_t got = ::pread(in.fd, room + done, size - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    char past = 0;
    if (::pread(in.fd, &past, 1, st.st_size) != 0) return false;
    defs.mInArena = std::string_view(room, size);
    return true;
}

} // namespace

bool fileStamp(const std::string& path, int64_t& stamp) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Only compared for equality: past the year 2262 the count wraps rather than overflows.
    stamp = static_cast<int64_t>(static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
                                 static_cast<uint64_t>(st.st_mtim.tv_nsec));
    return true;
}

std::shared_ptr<const definitionFile> readDefinitionFile(const qx::file& file) {
    auto defs = std::make_shared<definitionFile>();
    defs->mFile = file;
    defs->mpOrigin = std::make_shared<const fileOrigin>(fileOrigin{file, file.name().path()});
    // The time is taken before the bytes: a change made while reading then shows as newer.
    defs->mModified = file.lastModificationTime();
    if (!fileStamp(file.utf8(), defs->mStamp)) defs->mStamp = 0;

    // An existing file that cannot be read raises its read error here.
    const bool scrambled = file.name().extension().lower() == u"qxsscr";
    if (scrambled || !readIntoArena(*defs, file)) {
        defs->mBytes.readFromFile(file);
        if (scrambled) scrambleScriptBuffer(defs->mBytes);
    }
    try {
        indexDefinitions(*defs);
    } catch (const qx::exception& e) {
        throw qx::readFileException(file, &e);
    } catch (...) {
        throw qx::readFileException(file);
    }
    return defs;
}

std::shared_ptr<function> functionFrom(const definitionFile& defs, const qx::string& functionName) {
    const std::ptrdiff_t at = defs.position(functionName.lower());
    return at < 0 ? nullptr : functionFrom(defs, static_cast<size_t>(at));
}

namespace {

// The function of a split definition, made in the arena (null: on the heap); null for a body
// without statement.
std::shared_ptr<function> parsedFunction(const definitionParts& d, loadArena* arena) {
    const arenaScope scope(arena);
    std::unique_ptr<statement, function::bodyDestroyer> body(parseStatement(d.body, 0));
    if (!body) return nullptr;
    auto fn = std::allocate_shared<function>(arenaAllocator<function>(arena));
    fn->mpBody = std::move(body);
    fn->mDeclaredParameters = decltype(fn->mDeclaredParameters)(arenaAllocator<functionParameter>(arena));
    fn->mDeclaredParameters.reserve(d.params.size());
    for (const qx::string& decl : d.params) fn->mDeclaredParameters.push_back(parseParameterDeclaration(decl));
    return fn;
}

} // namespace

namespace {

// One definition as the reader joins it, and where each of its characters stands in the text it
// was read from (one more for its end).
struct joinedDefinition {
    qx::string text;
    std::vector<size_t> origin;
    size_t end = 0;  // where its last part ends

    // A place found in part of the text, as a place in the whole text.
    parseplace::spot in(std::u16string_view part, parseplace::spot s) const {
        const size_t at = static_cast<size_t>(part.data() - std::u16string_view(text).data());
        s.begin += at;
        s.end += at;
        return s;
    }
};

std::vector<joinedDefinition> joinedDefinitions(std::u16string_view text) {
    std::vector<joinedDefinition> defs;
    auto append = [&](std::u16string_view part) {
        joinedDefinition& d = defs.back();
        const size_t at = static_cast<size_t>(part.data() - text.data());
        d.text.append(part);
        for (size_t i = 0; i < part.size(); ++i) d.origin.push_back(at + i);
        if (!part.empty() || d.origin.empty()) d.end = at + part.size();
    };
    forEachLine(text, 1, [&](std::u16string_view raw, size_t, size_t) {
        const std::u16string_view line = readableLine(raw);
        if (startsDefinition(line)) {
            defs.emplace_back();
            append(line.substr(kHeadSize));
        } else if (!defs.empty()) {
            append(line);
        }
    });
    for (joinedDefinition& d : defs) d.origin.push_back(d.end);
    return defs;
}

// What a declaration that cannot be read lacks.
qx::string declarationReason(const qx::exception& e) {
    if (dynamic_cast<const errParsingParamTypeException*>(&e))
        return u"expected \"in\": a parameter is declared as in<type> name = default";
    if (dynamic_cast<const errParsingDataTypeException*>(&e))
        return u"expected a script type such as int, double or string";
    if (dynamic_cast<const errParsingDefaultOfParamException*>(&e))
        return u"expected a default value: a text in double quotes or a statement";
    if (dynamic_cast<const errParsingException*>(&e)) return u"expected \">\" to close the parameter's type";
    return e.text();
}

// The place of a failed declaration in def's text: in its default when that is what failed.
parseplace::spot declarationSpot(const joinedDefinition& def, std::u16string_view written,
                                 const qx::string& declaration, const qx::exception& e) {
    const std::u16string_view w = trimmed(written);
    const size_t eq = w.find(u'=');
    const std::u16string_view value = eq == std::u16string_view::npos ? w.substr(w.size()) : trimmed(w.substr(eq + 1));
    const qx::string* failed = e.message().params().find(u"String");
    // Only where the declaration is read as written (no escapes resolved) do its places match.
    const bool inDefault = declaration == qx::string(written) && !value.empty() &&
                           (dynamic_cast<const errParsingDefaultOfParamException*>(&e) ||
                            (failed && *failed == qx::string(value)));
    if (inDefault)
        if (const parseplace::spot s = parseplace::inText(value, 0, true); s.found) return def.in(value, s);
    parseplace::spot s;
    s.found = true;
    s.end = w.size();
    s.reason = declarationReason(e);
    return def.in(w, s);
}

// The first place in def where the loader's parse fails or finds no statement: its body, then
// its declarations.
parseplace::spot definitionSpot(const joinedDefinition& def) {
    std::vector<std::u16string_view> written;
    const definitionParts d = splitParts(def.text, &written);
    if (const parseplace::spot s = parseplace::inText(d.body, 0); s.found) return def.in(d.body, s);
    for (size_t i = 0; i < d.params.size() && i < written.size(); ++i) {
        try {
            const quietParse quiet;
            parseParameterDeclaration(d.params[i]);
        } catch (const qx::exception& e) {
            return declarationSpot(def, written[i], d.params[i], e);
        }
    }
    return {};
}

} // namespace

parsePlace placeInDefinitions(const qx::string& text, const qx::string& sourceName, size_t firstLine) {
    for (const joinedDefinition& def : joinedDefinitions(text)) {
        const parseplace::spot s = definitionSpot(def);
        if (!s.found) continue;
        const size_t begin = def.origin[s.begin];
        const size_t end = s.end == s.begin ? begin : def.origin[s.end - 1] + 1;
        parsePlace place = parseplace::placeIn(text, begin, end, s.reason, static_cast<unsigned>(firstLine));
        place.source = sourceName;
        return place;
    }
    return {};
}

std::shared_ptr<function> functionFrom(const definitionFile& defs, size_t position) {
    // The index has refused names with blanks already, so the parts need no check here.
    const qx::string text = joinedText(defs, defs.at(position));
    const definitionParts d = splitParts(text);

    std::atomic<bool>* const failed = position < defs.mFailed.size() ? &defs.mFailed[position] : nullptr;
    const bool onHeap = failed && failed->load(std::memory_order_relaxed);
    std::shared_ptr<function> fn;
    try {
        fn = parsedFunction(d, onHeap ? nullptr : defs.mArena.get());
    } catch (...) {
        if (failed) failed->store(true, std::memory_order_relaxed);
        throw;
    }
    if (!fn) {
        // A body without statement: the function is not there.
        if (failed) failed->store(true, std::memory_order_relaxed);
        return nullptr;
    }
    fn->mpOrigin = defs.mpOrigin;
    if (!fn->mpOrigin) fn->mpOrigin = std::make_shared<const fileOrigin>(fileOrigin{defs.mFile, defs.mFile.name().path()});
    fn->mModified = defs.mModified;
    return fn;
}

parsePlace placeOfFunction(const definitionFile& defs, const qx::string& functionName) {
    const definitionFile::place* at = defs.find(functionName.lower());
    if (!at) return {};
    const std::string_view piece = defs.bytes().substr(at->begin, at->end - at->begin);
    return placeInDefinitions(qx::string::fromCp1252(piece), defs.mFile.fullName(), at->line);
}

std::shared_ptr<function> loadFunction(const qx::file& file, const qx::string& functionName) {
    return functionFrom(*readDefinitionFile(file), functionName);
}

} // namespace scriptfile

} // namespace qx::script
