/*
 * Builds localisable messages with [Name] placeholders and carries them in exceptions that can
 * hold a cause. A locString has an id, a default text and parameters; resolving it asks the
 * registered lookup for a text by id, keeps the default if there is none, then fills in the
 * parameters, nested strings recursively. The file and folder exceptions pass a fixed id and text
 * to a base whose constructor sets the parameter that text names. The lookup and the assert
 * handler are process-wide atomic pointers, and null in either selects the built-in behaviour.
 */
#include "qx/exception.h"
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <system_error>
#include <utility>
#include "qx/file.h"
#include "qx/log.h"

namespace qx {

// Searches before adding, so setting a name twice replaces its value instead of leaving two
// entries. The reference holds only until a later call adds an entry.
locStringParam& locStringParams::slot(const char16_t* name) {
    qx::string n(name ? name : u"");
    for (auto& p : mParams)
        if (p.name == n) return p;
    mParams.push_back({std::move(n), qx::string(), nullptr, 0});
    return mParams.back();
}

void locStringParams::set(const char16_t* name, const qx::string& value) {
    // Copied first: the value may be another parameter's text, which a new slot can move.
    qx::string text(value);
    locStringParam& p = slot(name);
    p.text = std::move(text);
    // find() returns null while nested is set, so a nested string left here would hide the new
    // text.
    p.nested.reset();
    p.depth = 0;
}
// Null is stored as an empty text: the placeholder then disappears, whereas an unset parameter
// leaves its brackets in the message.
void locStringParams::set(const char16_t* name, const char16_t* value) { set(name, qx::string(value ? value : u"")); }
void locStringParams::set(const char16_t* name, char16_t value) { set(name, qx::string(1, value)); }
void locStringParams::set(const char16_t* name, long long value) { set(name, toString(value)); }

// Null means either an unknown name or a nested value, so string() asks findNested() first and
// leaves the brackets only when both return null.
const qx::string* locStringParams::find(std::u16string_view name) const {
    for (auto& p : mParams)
        if (p.name == name) return p.nested ? nullptr : &p.text;
    return nullptr;
}

const locString* locStringParams::findNested(std::u16string_view name) const {
    for (auto& p : mParams)
        if (p.name == name) return p.nested.get();
    return nullptr;
}

namespace {
std::atomic<locTextLookup> gLookup{nullptr};
std::atomic<assertHandler> gAssertHandler{nullptr};
}

void setLocTextLookup(locTextLookup lookup) { gLookup.store(lookup); }

// Deeper nesting is kept as resolved text: resolving recurses once per level.
constexpr int kMaxLocNesting = 32;

void locStringParams::set(const char16_t* name, const locString& nested) {
    const int depth = nested.nesting();
    // A string of depth 31 is still nested and noted as 32; one that reports 32 is resolved here,
    // with the lookup registered now, and stored as plain text of depth 0.
    if (depth >= kMaxLocNesting) {
        set(name, nested.string());
        return;
    }
    locStringParam& p = slot(name);
    p.text.clear();
    // A copy, so later changes to the caller's string do not reach this parameter.
    p.nested = std::make_shared<const locString>(nested);
    p.depth = depth + 1;
}

// From the depths noted when the values were set: nested strings are shared and never change,
// and walking them again would visit a shared string once per path to it.
int locString::nesting() const {
    int deepest = 0;
    for (const locStringParam& p : mParams.entries()) deepest = std::max(deepest, p.depth);
    return deepest;
}

locString::locString(const char16_t* id, const char16_t* defaultText, const char16_t* file, const char16_t*)
    : mId(id ? id : u""), mDefault(defaultText ? defaultText : u""), mFile(file ? file : u"") {}

qx::string locString::string() const {
    qx::string text = mDefault;
    // Loaded once, so the pointer tested is the pointer called even if another thread replaces the
    // lookup. An empty id goes straight to the default text.
    if (locTextLookup l = gLookup.load(); l && !mId.empty()) {
        qx::string translated;
        if (l(mId, translated)) text = std::move(translated);
    }
    if (mParams.empty()) return text;
    // Replace each [Name] whose name is a parameter; unknown brackets stay as written.
    qx::string out;
    out.reserve(text.size() + 32);
    // The first ']' after the last '[' seen closes every '[' up to it: searched once, not once
    // per '[', which made a long text of brackets that never close quadratic.
    size_t close = 0;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == u'[') {
            // In "[a[b]" the first '[' finds the ']' at 4 and the name "a[b"; if that is unknown,
            // the '[' at 2 reuses 4 and tries "b". Once npos, no further search is made.
            if (close != qx::string::npos && close <= i) close = text.find(u']', i + 1);
            if (close != qx::string::npos) {
                const std::u16string_view name = std::u16string_view(text).substr(i + 1, close - i - 1);
                if (const locString* nested = mParams.findNested(name)) {
                    // Goes straight to the output and is not scanned again, so brackets inside a
                    // value are never taken for placeholders.
                    out += nested->string();
                    i = close + 1;
                    continue;
                }
                if (const qx::string* v = mParams.find(name)) {
                    out += *v;
                    i = close + 1;
                    continue;
                }
            }
        }
        out.push_back(text[i++]);
    }
    return out;
}

// The cause is cloned, not pointed to, so a caller may pass the address of a local exception.
exception::exception(const locString& message, const exception* cause)
    : mMessage(message), mCause(cause ? cause->clone() : nullptr) {}
exception::exception(const exception& o)
    : std::exception(o), mMessage(o.mMessage), mCause(o.mCause) {}
exception& exception::operator=(const exception& o) {
    if (this != &o) {
        mMessage = o.mMessage;
        mCause = o.mCause;
    }
    return *this;
}
exception::~exception() = default;

// Outermost message first, then each cause down to the root.
std::vector<qx::string> exception::chain() const {
    std::vector<qx::string> out;
    for (const exception* e = this; e; e = e->cause()) out.push_back(e->text());
    return out;
}

// The text is rebuilt on each call, so the pointer lasts until the next call on this object or its
// destruction. A conversion that throws must be caught here, since leaving a noexcept function
// would end the process.
const char* exception::what() const noexcept {
    try {
        mWhat = text().toUtf8();
    } catch (...) {
        return "qx::exception";
    }
    return mWhat.c_str();
}

unexpectedErrorException::unexpectedErrorException(const qx::string& text, textTag)
    : exception(locString(u"Msg_EUnexpected", u"Unexpected error: [Text]")) {
    // Passed as a parameter rather than joined to the default text, so brackets in it stay as
    // written and a translation can place it.
    message().params().set(u"Text", text);
}

fileException::fileException(const locString& message, const qx::string& path, const exception* cause)
    : exception(message, cause) {
    // The argument hides the member function message(), hence this->. The parameter goes into the
    // exception's own copy, not the caller's string.
    this->message().params().set(u"File", path);
}

fileNotFoundException::fileNotFoundException(const qx::string& path)
    : fileException(locString(u"Msg_EFileNotFound", u"File [File] not found!"), path) {}
fileNotFoundException::fileNotFoundException(const qx::file& f) : fileNotFoundException(f.fullName()) {}
readFileException::readFileException(const qx::file& f, const exception* cause) : readFileException(f.fullName(), cause) {}
readFileException::readFileException(const qx::string& path, const exception* cause)
    : fileException(locString(u"Msg_EReadFile", u"Error reading file [File]"), path, cause) {}
writeFileException::writeFileException(const qx::string& path, const exception* cause)
    : fileException(locString(u"Msg_EWriteFile", u"Error writing file [File]"), path, cause) {}
invalidFileFormatException::invalidFileFormatException(const qx::string& path, const exception* cause)
    : fileException(locString(u"Msg_EInvalidFileFormat", u"Invalid file format in File [File]!"), path, cause) {}
fileDeleteException::fileDeleteException(const qx::string& path, const exception* cause)
    : fileException(locString(u"Msg_EFileNotDeleteable", u"Error deleting file [File]!"), path, cause) {}
fileWriteProtectedException::fileWriteProtectedException(const qx::string& path, const exception* cause)
    : fileException(locString(u"Msg_EFileWriteProtected", u"File [File] is write protected!"), path, cause) {}

// Texts given to this base must spell the placeholder [Dir]; a [File] would stay in the message as
// written.
dirException::dirException(const locString& message, const qx::string& path, const exception* cause)
    : exception(message, cause) {
    this->message().params().set(u"Dir", path);
}
dirNotFoundException::dirNotFoundException(const qx::string& path, const exception* cause)
    : dirException(locString(u"Msg_EDirNotFound", u"Directory [Dir] not found!"), path, cause) {}
readDirException::readDirException(const qx::string& path, const exception* cause)
    : dirException(locString(u"Msg_EReadDir", u"Error reading directory [Dir]"), path, cause) {}

// Turns an errno value into an exception meant to be passed as the cause of another. Read errno
// before calls that may change it.
exception systemReason(int error) {
    locString reason(u"Msg_ESystemError", u"[Text]");
    reason.params().set(u"Text", string::fromUtf8(std::generic_category().message(error)));
    return exception(reason);
}

static void defaultAssert(const qx::string& text) {
    std::fprintf(stderr, "%s\n", text.toUtf8().c_str());
}

void assertText(const qx::string& text) {
    // Logged before the handler runs, so the entry exists even if the handler does not return. The
    // text is an argument, not the format, so percent signs in it are harmless.
    qxlog::log_error(qxlog::logManager::getLogger(u"qx::assert"), u"%s", text.c_str());
    assertHandler h = gAssertHandler.load();
    (h ? h : defaultAssert)(text);
}

// Returns the previous handler so a caller can put it back; null restores the output to stderr.
assertHandler setAssertHandler(assertHandler handler) { return gAssertHandler.exchange(handler); }

// Reports first, then throws, so it does not return to the failed access. No source position is
// passed in: what fills the File field and the line is 0.
void failPointerCheck(const char* what) {
    assertMsg(u"Assertion failed:\n%hs\n\nFile: %hs\nLine: %d", "pointer is not null", what, 0);
    throw nullPointerError(std::string(what) + ": access through an empty pointer");
}

} // namespace qx
