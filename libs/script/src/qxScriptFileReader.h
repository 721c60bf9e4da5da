// Script files: ".qxscr" (plain) and ".qxsscr" (scrambled) texts of "scrdef" function
// definitions, and the loader that turns one definition into a runnable function record.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "qx/binaryBuffer.h"
#include "qx/config.h"
#include "qx/file.h"
#include "qxScript/qxScript.h"
#include "qxScriptArena.h"
#include "qxScriptProviders.h"

namespace qx::script {

// One declared parameter of a script function.
struct functionParameter {
    int mDirection = 0;  // 0: input, the only kind there is
    int mType = 0;       // script type number; recorded, never used for conversion
    qx::string mName;    // lower case, without blanks or tabs
    qx::scString mKey;   // mName as the run's parameter name
    operand mpDefault;  // empty when no default is declared
};

// The file a function was loaded from, shared by all functions of one read.
struct fileOrigin {
    qx::file mFile;
    qx::string mFolder;  // the folder of mFile, the calls' "scriptbasepath"
};

// The cached form of one script function, shared by the cache and every call running it.
struct function {
    // Owned alone (the record itself is what calls share), so no second count block.
    struct bodyDestroyer {
        void operator()(statement* s) const { s->destroy(); }
    };
    std::unique_ptr<statement, bodyDestroyer> mpBody;
    std::vector<functionParameter, arenaAllocator<functionParameter>> mDeclaredParameters;
    std::shared_ptr<const fileOrigin> mpOrigin;
    // The file's modification time at load, in milliseconds since 1970 (UTC). Kept as the
    // file timer itself: a local-time stamp repeats an hour when the clocks go back.
    int64_t mModified = 0;
};

// The key that mixes ".qxsscr" files. Scrambling hides the text from a casual look; it is
// obfuscation, not protection: anyone with the library can read such files.
std::vector<unsigned char> scriptScrambleKey();
// Replaces the key (an empty key restores the built-in one). Set it before scripts run.
void setScriptScrambleKey(const std::vector<unsigned char>& key);
// Scrambles or unscrambles in place (the same operation both ways).
void scrambleScriptBuffer(qx::binaryBuffer& buffer);

namespace scriptfile {

// One definition as read from the text: name as written, raw parameter texts, body.
struct definition {
    qx::string name;
    std::vector<qx::string> params;
    qx::string body;
    size_t line = 0;  // 1-based line of its "scrdef"
};

// Splits the file text into definitions (comments removed, lines joined). A definition head
// that cannot be read throws errParsingException naming the source and the line (counted from
// firstLine, for a piece of a file).
std::vector<definition> readDefinitions(const qx::string& text, const qx::string& sourceName, size_t firstLine = 1);

// The table of one load: a section per definition name, "parameter1".. and "script".
void fillDefinitionTable(const std::vector<definition>& defs, qx::configStructure& table);

// "in<type> name = default" into a parameter record; parse errors as exceptions.
functionParameter parseParameterDeclaration(const qx::string& text);

// One version of a script file, read once: its bytes and where each definition lies in them.
// A definition is split and parsed only when its function is first asked for.
struct definitionFile {
    qx::file mFile;
    std::shared_ptr<const fileOrigin> mpOrigin;  // handed to each function loaded from here
    int64_t mModified = 0;                       // as function::mModified
    // The file time as the file system keeps it (fileStamp), which tells this version from the
    // next: a file written again within the same millisecond has the same mModified.
    int64_t mStamp = 0;
    // The file's bytes, unscrambled; each byte one character of the Western code page. A plain
    // file is read into the arena (mInArena), in one piece; a scrambled one, or one whose size
    // changed while it was read, into mBytes.
    qx::binaryBuffer mBytes;
    std::string_view mInArena;
    std::string_view bytes() const {
        return mInArena.data() ? mInArena : std::string_view(reinterpret_cast<const char*>(mBytes.data()), mBytes.size());
    }
    // The functions loaded from this version are made in it; it lives on with the last of them.
    arenaRef mArena;
    // Per position: its load failed once. An arena does not reuse what a failed load left, and
    // such a function is loaded again on every call, so it is then loaded on the heap.
    mutable std::vector<std::atomic<bool>, arenaAllocator<std::atomic<bool>>> mFailed{
        arenaAllocator<std::atomic<bool>>(mArena.get())};
    struct place {
        size_t begin = 0, end = 0;  // from its "scrdef" line to the next definition's line
        size_t line = 0;            // 1-based line of its "scrdef"
    };

    // The definitions by lower-cased name, each at a position from 0 to size() - 1 that
    // callers may keep per version (the code manager keeps its loaded functions so).
    size_t size() const { return mPlaces.size(); }
    // -1 when no definition has that name.
    std::ptrdiff_t position(std::u16string_view lowerName) const;
    const place& at(size_t position) const { return mPlaces[position]; }
    const place* find(std::u16string_view lowerName) const;
    // A later definition of a name replaces an earlier one (at the earlier one's position).
    void add(std::u16string_view lowerName, const place& where);
    // The same with the name's hash (hashOf) known; ahead tells the table that the name comes
    // soon, so its slot is fetched meanwhile.
    static uint64_t hashOf(std::u16string_view lowerName);
    void add(std::u16string_view lowerName, uint64_t hash, const place& where);
    void ahead(uint64_t hash) const;
    // Room for that many definitions, taken once.
    void reserve(size_t definitions);

private:
    template <class T>
    using arenaVector = std::vector<T, arenaAllocator<T>>;
    // One block each, not a node per name: a module of many functions is indexed without an
    // allocation per definition, and a lookup touches one slot and the name it points to.
    // They lie in the arena too: a large module's index then takes huge pages.
    arenaVector<place> mPlaces{arenaAllocator<place>(mArena.get())};
    arenaVector<std::pair<size_t, size_t>> mNames{arenaAllocator<std::pair<size_t, size_t>>(mArena.get())};  // in mNameText
    std::basic_string<char16_t, std::char_traits<char16_t>, arenaAllocator<char16_t>> mNameText{
        arenaAllocator<char16_t>(mArena.get())};
    // Position + 1 in the low mPositionBits, 0 for a free slot; bits of the name's hash above
    // them, so a probe passes other names without reading them (at many definitions each such
    // read is a cache miss).
    arenaVector<uint32_t> mSlots{arenaAllocator<uint32_t>(mArena.get())};
    unsigned mPositionBits = 0;
    uint32_t tagOf(uint64_t hash) const;
    uint32_t positionMask() const { return mPositionBits >= 32 ? ~uint32_t(0) : (uint32_t(1) << mPositionBits) - 1; }
    size_t slotOf(std::u16string_view lowerName, uint64_t hash) const;
    void assignSlots(size_t count);
    void grow();
};

// The file's modification time in nanoseconds since 1970, as fine as the file system keeps
// it, modulo 2^64 (an identity of the version, not a time to order); false when no regular
// file is there.
bool fileStamp(const std::string& path, int64_t& stamp);

// Reads the whole file and indexes its definitions in one pass; its read errors and the
// errors of every definition head as readFileException.
std::shared_ptr<const definitionFile> readDefinitionFile(const qx::file& file);
// The indexing pass alone, over bytes already read (and unscrambled).
void indexDefinitions(definitionFile& defs);
// Parses the named function of a read file; empty when it holds no usable definition.
std::shared_ptr<function> functionFrom(const definitionFile& defs, const qx::string& functionName);
// The same for the definition at a position of the file's index.
std::shared_ptr<function> functionFrom(const definitionFile& defs, size_t position);
// Both steps at once.
std::shared_ptr<function> loadFunction(const qx::file& file, const qx::string& functionName);

// Where the definitions of a script file's text (whose first line is firstLine of the file
// sourceName) fail to load: the first place in a body or a parameter declaration that does not
// parse. Not found when they all parse.
parsePlace placeInDefinitions(const qx::string& text, const qx::string& sourceName, size_t firstLine = 1);
// The same for the named function of a read file, named by the file's full name.
parsePlace placeOfFunction(const definitionFile& defs, const qx::string& functionName);

} // namespace scriptfile

} // namespace qx::script
