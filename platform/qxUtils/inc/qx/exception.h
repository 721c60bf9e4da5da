// Localised messages, the qx::exception family and assertion reports.
#pragma once
#include "qx/qxUtilsApi.h"
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>
#include "qx/string.h"

namespace qx {

class locString;

// One named value of a localised message: a text, or a localised string of its own.
struct locStringParam {
    qx::string name;
    qx::string text;
    std::shared_ptr<const locString> nested;  // set for a nested localised string
    int depth = 0;                            // levels reached through nested: 1 + its nesting
};

// Named "[Placeholder]" values of a localised message.
class QXUTILS_API locStringParams {
public:
    void set(const char16_t* name, const qx::string& value);
    void set(const char16_t* name, const char16_t* value);
    void set(const char16_t* name, char16_t value);
    void set(const char16_t* name, long long value);
    // A localised string as the value: resolved when the message is.
    void set(const char16_t* name, const locString& nested);
    // The text of a plain value; null when missing or nested.
    const qx::string* find(std::u16string_view name) const;
    // The nested localised string; null when missing or plain.
    const locString* findNested(std::u16string_view name) const;
    bool empty() const { return mParams.empty(); }
    const std::vector<locStringParam>& entries() const { return mParams; }
private:
    locStringParam& slot(const char16_t* name);
    std::vector<locStringParam> mParams;
};

// A message key, its English default text with [Placeholders], the file of the text table
// it comes from (may be empty), and the placeholder values.
class QXUTILS_API locString {
public:
    locString() = default;
    locString(const char16_t* id, const char16_t* defaultText, const char16_t* file = nullptr,
              const char16_t* = nullptr);
    const qx::string& id() const { return mId; }
    const qx::string& defaultText() const { return mDefault; }
    const qx::string& file() const { return mFile; }
    locStringParams& params() { return mParams; }
    const locStringParams& params() const { return mParams; }
    // The resolved text: the translation of the key (when a table has one) or the
    // default text, each known [Name] replaced by its value.
    qx::string string() const;
    // How many localised strings deep its values nest (0: none nested).
    int nesting() const;
private:
    qx::string mId, mDefault, mFile;
    locStringParams mParams;
};

// Translation tables are the host's; a lookup hook lets it plug one in.
using locTextLookup = bool (*)(const qx::string& id, qx::string& text);
QXUTILS_API void setLocTextLookup(locTextLookup lookup);

class QXUTILS_API exception : public std::exception {
public:
    explicit exception(const locString& message, const exception* cause = nullptr);
    exception(const exception& other);
    exception& operator=(const exception& other);
    ~exception() override;

    const locString& message() const { return mMessage; }
    locString& message() { return mMessage; }
    const exception* cause() const { return mCause.get(); }
    // The resolved message of this link alone.
    qx::string text() const { return mMessage.string(); }
    // Outermost first, one resolved text per link.
    std::vector<qx::string> chain() const;
    const char* what() const noexcept override;
    // Copies keep their class so causes survive as what was thrown.
    virtual exception* clone() const { return new exception(*this); }
private:
    locString mMessage;
    // Links below are immutable once made, so copies share them: wrapping stays O(1) per level.
    std::shared_ptr<const exception> mCause;
    mutable std::string mWhat;
};

#define QX_EXCEPTION_CLONE(cls) \
    ::qx::exception* clone() const override { return new cls(*this); }

// A printf-style text; callers pass outside text as an argument of "%s", never as the format.
class QXUTILS_API unexpectedErrorException : public exception {
public:
    template <class... A>
    explicit unexpectedErrorException(formatString<A...> format, const A&... args)
        : unexpectedErrorException(qx::string::sformat(format, args...), textTag{}) {}
    QX_EXCEPTION_CLONE(unexpectedErrorException)
private:
    struct textTag {};
    unexpectedErrorException(const qx::string& text, textTag);
};

class file;
class QXUTILS_API fileException : public exception {
public:
    fileException(const locString& message, const qx::string& path, const exception* cause = nullptr);
    QX_EXCEPTION_CLONE(fileException)
};
class QXUTILS_API fileNotFoundException : public fileException {
public:
    explicit fileNotFoundException(const qx::file& f);
    explicit fileNotFoundException(const qx::string& path);
    QX_EXCEPTION_CLONE(fileNotFoundException)
};
class QXUTILS_API readFileException : public fileException {
public:
    readFileException(const qx::file& f, const exception* cause = nullptr);
    readFileException(const qx::string& path, const exception* cause = nullptr);
    QX_EXCEPTION_CLONE(readFileException)
};
class QXUTILS_API writeFileException : public fileException {
public:
    writeFileException(const qx::string& path, const exception* cause = nullptr);
    QX_EXCEPTION_CLONE(writeFileException)
};
class QXUTILS_API invalidFileFormatException : public fileException {
public:
    explicit invalidFileFormatException(const qx::string& path, const exception* cause = nullptr);
    QX_EXCEPTION_CLONE(invalidFileFormatException)
};
class QXUTILS_API fileDeleteException : public fileException {
public:
    explicit fileDeleteException(const qx::string& path, const exception* cause = nullptr);
    QX_EXCEPTION_CLONE(fileDeleteException)
};
class QXUTILS_API fileWriteProtectedException : public fileException {
public:
    explicit fileWriteProtectedException(const qx::string& path, const exception* cause = nullptr);
    QX_EXCEPTION_CLONE(fileWriteProtectedException)
};

// Failures about a folder; the message's "Dir" parameter holds its path.
class QXUTILS_API dirException : public exception {
public:
    dirException(const locString& message, const qx::string& path, const exception* cause = nullptr);
    QX_EXCEPTION_CLONE(dirException)
};
class QXUTILS_API dirNotFoundException : public dirException {
public:
    explicit dirNotFoundException(const qx::string& path, const exception* cause = nullptr);
    QX_EXCEPTION_CLONE(dirNotFoundException)
};
class QXUTILS_API readDirException : public dirException {
public:
    explicit readDirException(const qx::string& path, const exception* cause = nullptr);
    QX_EXCEPTION_CLONE(readDirException)
};

// The system's reason for a failed call (the text of the error number), to be the cause of a
// file or folder failure.
QXUTILS_API exception systemReason(int error);

// Reports a formatted diagnostic and returns. The text goes to the assertion handler
// (standard error by default). Outside text belongs in an argument of "%s".
QXUTILS_API void assertText(const qx::string& text);
template <class... A>
void assertMsg(formatString<A...> format, const A&... args) {
    assertText(qx::string::sformat(format, args...));
}
using assertHandler = void (*)(const qx::string& text);
// Returns the previous handler; null restores the default.
QXUTILS_API assertHandler setAssertHandler(assertHandler handler);

// Thrown by the pointer checks after their report: not a qx::exception, so callers that
// wrap qx::exception causes see it as a foreign failure.
class QXUTILS_API nullPointerError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};
[[noreturn]] QXUTILS_API void failPointerCheck(const char* what);

} // namespace qx
