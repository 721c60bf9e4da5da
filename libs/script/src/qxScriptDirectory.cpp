// The directory module: a folder's files, and the process's current folder.
#include "qx/file.h"
#include "qxScriptModuleBase.h"

namespace qx::script {

using builtin::namedFunction;

namespace {

qx::directory directoryFrom(const qx::string& text) { return qx::directory(qx::fsEntryName(text, false)); }

} // namespace

// directory_getallfiles(path, filter): the full names of the folder's files (no sub-folders).
class directory_getAllFiles : public namedFunction<directory_getAllFiles> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string path, filter;
        if (!readText(u"path", context, path)) execError(this, u"Error retrieving path");
        if (!readText(u"filter", context, filter)) filter.clear();
        qx::genericArray files;
        for (qx::fileIterator it = directoryFrom(path).fileIt(filter, qx::DI_HIDDEN | qx::DI_SYSTEM); !it.atEnd();
             it.next())
            files.emplace_back(it.entry().fullName());
        result.set(std::move(files));
    }
};

// directory_getcurrent(): the full path of the current folder.
class directory_getcurrent : public namedFunction<directory_getcurrent> {
public:
    void execute(codecontext&, qx::genericValue& result) const override {
        result.set(directoryFrom(u".").fullName());
    }
};

// directory_setcurrent(dir): whether the folder became the current one; false is no error.
class directory_setcurrent : public namedFunction<directory_setcurrent> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string dir;
        if (!readText(u"dir", context, dir)) execError(this, u"Error retrieving directoryname");
        result.set(directoryFrom(dir).makeCurrent());
    }
};

namespace {

using builtin::named;
using builtin::plain;

// The module's names: name, factory, and for named parameters the message name and rule.
constexpr builtin::moduleName kNames[] = {
    {u"directory_getallfiles", &named<directory_getAllFiles>, u"directory_getAllFiles", u"path filter?"},
    {u"directory_getcurrent", &plain<directory_getcurrent>},
    {u"directory_setcurrent", &named<directory_setcurrent>, u"directory_setcurrent", u"dir"},
};

} // namespace

statement* createScriptDirectory(const qx::string& name, const std::vector<qx::string>& types,
                                 const std::vector<qx::string>& params, int parseFlag) {
    return builtin::createByName(kNames, name, types, params, parseFlag);
}

} // namespace qx::script
