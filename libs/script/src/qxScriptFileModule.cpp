// The file module: file names (clean, join, absolute, relative, parts, extension) and files
// (exists, delete, copy, append a line, read one INI or CFG value).
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "qx/bulkIo.h"
#include "qx/config.h"
#include "qx/file.h"
#include "qxScriptModuleBase.h"

namespace qx::script {

using builtin::namedFunction;

namespace {

qx::file fileFrom(const qx::string& text) { return qx::file(qx::fsEntryName(text, false)); }
qx::directory directoryFrom(const qx::string& text) { return qx::directory(qx::fsEntryName(text, false)); }

bool isSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// A name that starts with "." is relative to the script: "scriptbasepath" goes in front,
// with a separator between when the base path has no closing one.
qx::string withBasePath(codecontext& context, const qx::string& text) {
    if (text.empty() || text[0] != u'.') return text;
    qx::genericValue base = context.globalContextVariable(qx::scString(u"scriptbasepath"));
    qx::string prefix;
    if (!base.getValue(prefix)) prefix.clear();
    if (!prefix.empty() && !isSeparator(prefix.back())) prefix += u'/';
    return prefix + text;
}

// Every pair of a key-value file, through its reader's own read: the pairs before the first
// header are the empty section, and the first section when there are any. A file that cannot be
// opened reads as empty. A script that reads the keys of one file one by one in a loop reads
// the file for every key but parses it once.
std::shared_ptr<const qx::configStructure> readWhole(const qx::file& f, bool cfg) {
    try {
        return qx::readKeyValueFileKept(f, cfg);
    } catch (const qx::exception&) {
        return std::make_shared<const qx::configStructure>();
    }
}

} // namespace

// fsname_replaceinvalidchars(str): characters a file name may not hold become blanks.
class fsname_replaceinvalidchars : public namedFunction<fsname_replaceinvalidchars> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string name;
        if (!readText(u"str", context, name)) execError(this, u"Error retrieving name");
        result.set(qx::fsEntryName::replaceInvalidChars(name, u' '));
    }
};

// file_make(path, file): the full name of file inside path; nothing on disk is touched.
class file_make : public namedFunction<file_make> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string path, name;
        if (!readText(u"path", context, path)) execError(this, u"Error retrieving path");
        readText(u"file", context, name);
        result.set(qx::file(path, name, false).fullName());
    }
};

// file_delete(path, file): true when no such file is left (also when there was none).
class file_delete : public namedFunction<file_delete> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string path, name;
        if (!readText(u"path", context, path)) execError(this, u"Error retrieving path");
        readText(u"file", context, name);
        const qx::file f(path, name, false);
        bool gone = true;
        if (f.exists()) gone = f.remove();
        result.set(gone);
    }
};

// file_makeabs(file): the full name, a leading "." taken from "scriptbasepath".
class file_makeabs : public namedFunction<file_makeabs> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string name;
        if (!readText(u"file", context, name)) execError(this, u"Error retrieving file");
        result.set(fileFrom(withBasePath(context, name)).fullName());
    }
};

// file_makerelative(file, basepath): the file's name as seen from the base folder.
class file_makerelative : public namedFunction<file_makerelative> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string name, base;
        if (!readText(u"file", context, name)) execError(this, u"Error retrieving file");
        const qx::file f = fileFrom(name);
        if (!readText(u"basepath", context, base)) execError(this, u"Error retrieving file");
        const qx::directory d = directoryFrom(base);
        result.set(f.relativeNameTo(qx::fsEntryName(d.fullName(), false)));
    }
};

// file_copy(file, topath, tofile): copies into an existing folder; the target's full name.
class file_copy : public namedFunction<file_copy> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string name, toPath, toName;
        if (!readText(u"file", context, name)) execError(this, u"Error retrieving file");
        const qx::file source = fileFrom(withBasePath(context, name));
        if (!source.exists()) execError(this, u"file not existing");
        if (!readText(u"topath", context, toPath)) execError(this, u"Error retrieving destination path");
        const qx::directory destination = directoryFrom(toPath);
        if (!destination.qx::fsEntry::exists()) execError(this, u"Error: destination path not existing");
        if (!readText(u"tofile", context, toName)) toName = source.name().name(0);
        const qx::file target(destination.fullName(), toName, false);
        if (!source.copy(target, false)) execError(this, u"Error copying file");
        result.set(target.fullName());
    }
};

// file_exchangeextension(file, ext): the full name with ext in place of the extension.
class file_exchangeextension : public namedFunction<file_exchangeextension> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string name, ext;
        if (!readText(u"file", context, name)) execError(this, u"Error retrieving file");
        if (!readText(u"ext", context, ext)) execError(this, u"Error retrieving extension");
        qx::string changed = fileFrom(name).name().name(qx::FN_NOEXT | qx::FN_PATH | qx::FN_ROOT);
        changed += u'.';
        changed += ext;
        result.set(std::move(changed));
    }
};

class file_exists : public namedFunction<file_exists> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string name;
        if (!readText(u"file", context, name)) execError(this, u"Error retrieving file");
        result.set(fileFrom(name).exists());
    }
};

class file_name : public namedFunction<file_name> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string name;
        if (!readText(u"file", context, name)) execError(this, u"Error retrieving file");
        result.set(fileFrom(name).name().name(0));
    }
};

class file_path : public namedFunction<file_path> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string name;
        if (!readText(u"file", context, name)) execError(this, u"Error retrieving file");
        result.set(fileFrom(name).name().path(0));
    }
};

// file_appendtextline(file, str): one UTF-8 line ending in CR LF, the file made when missing.
// True when the line reached the file.
class file_appendTextLine : public namedFunction<file_appendTextLine> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string name, line;
        if (!readText(u"file", context, name)) execError(this, u"Error retrieving file");
        if (!readText(u"str", context, line)) execError(this, u"Error retrieving str");
        // Through the name rules of the other functions, so "\" separators work here too.
        const qx::file target = fileFrom(name);
        std::FILE* stream = target.empty() ? nullptr : openForAppend(target);
        if (!stream) execError(this, u"Error opening file");
        std::string bytes = line.toUtf8();
        bytes += "\r\n";
        // A line cut short (a full disk, a size limit) is taken back: the file keeps whole lines.
        struct stat before {};
        const bool sized = ::fstat(::fileno(stream), &before) == 0;
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() &&
                             std::fflush(stream) == 0;
        if (!written && sized) {
            struct stat after {};
            if (::fstat(::fileno(stream), &after) == 0 && after.st_size > before.st_size)
                static_cast<void>(::ftruncate(::fileno(stream), before.st_size) == 0);
        }
        const bool closed = std::fclose(stream) == 0;
        result.set(written && closed);
    }

private:
    // Regular files only: a FIFO without a reader would block the script for ever, and a
    // device is no log file.
    static std::FILE* openForAppend(const qx::file& target) {
        const int fd = qx::openRegularToWrite(target.utf8(), O_WRONLY | O_APPEND | O_CREAT, 0666);
        if (fd < 0) return nullptr;
        std::FILE* stream = ::fdopen(fd, "ab");
        if (!stream) ::close(fd);
        return stream;
    }
};

// file_loadini(file, section, key, cs): the value, or the empty text when any of them is missing.
class file_loadini : public namedFunction<file_loadini> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string name, section, key;
        bool caseSensitive = false;
        if (!readText(u"file", context, name)) execError(this, u"Error retrieving file");
        if (!readText(u"sstr", context, section)) execError(this, u"Error retrieving section-str");
        if (!readText(u"vstr", context, key)) execError(this, u"Error retrieving key-str");
        if (!getParamValueAs(u"cs", context, caseSensitive)) caseSensitive = false;
        const auto content = readWhole(fileFrom(name), false);
        qx::string value;
        try {
            const int idx = content->sectionIdx(section, caseSensitive);
            if (idx >= 0) content->section(static_cast<size_t>(idx)).getValue(key, value, caseSensitive);
        } catch (...) {
            value.clear();
        }
        result.set(std::move(value));
    }
};

// file_loadcfg(file, key): the key's value in the first section, or the empty text.
class file_loadcfg : public namedFunction<file_loadcfg> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string name, key;
        if (!readText(u"file", context, name)) execError(this, u"Error retrieving file");
        if (!readText(u"vstr", context, key)) execError(this, u"Error retrieving key-str");
        const auto content = readWhole(fileFrom(name), true);
        qx::string value;
        // A file without any pair has no first section to look in.
        if (content->sectionCount() > 0) content->section(size_t(0)).getValue(key, value, false);
        result.set(std::move(value));
    }
};

namespace {

using builtin::named;

// The module's names: name, factory, and for named parameters the message name and rule.
constexpr builtin::moduleName kNames[] = {
    {u"fsname_replaceinvalidchars", &named<fsname_replaceinvalidchars>, u"fsname_replaceinvalidchars", u"str?"},
    {u"file_make", &named<file_make>, u"file_make", u"path file?"},
    {u"file_delete", &named<file_delete>, u"file_delete", u"path file?"},
    {u"file_makeabs", &named<file_makeabs>, u"file_makeabs", u"file"},
    {u"file_makerelative", &named<file_makerelative>, u"file_makerelative", u"file basepath"},
    {u"file_copy", &named<file_copy>, u"file_copy", u"file topath tofile?"},
    {u"file_exchangeextension", &named<file_exchangeextension>, u"file_exchangeextension", u"file ext"},
    {u"file_exists", &named<file_exists>, u"file_exists", u"file"},
    {u"file_name", &named<file_name>, u"file_name", u"file"},
    {u"file_path", &named<file_path>, u"file_path", u"file"},
    {u"file_appendtextline", &named<file_appendTextLine>, u"file_appendTextLine", u"file str"},
    {u"file_loadini", &named<file_loadini>, u"file_loadini", u"file sstr vstr cs?"},
    {u"file_loadcfg", &named<file_loadcfg>, u"file_loadcfg", u"file vstr"},
};

} // namespace

statement* createScriptFile(const qx::string& name, const std::vector<qx::string>& types,
                            const std::vector<qx::string>& params, int parseFlag) {
    return builtin::createByName(kNames, name, types, params, parseFlag);
}

} // namespace qx::script
