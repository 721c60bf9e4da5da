// calvora db: the dental database base library on files — protected files, format numbers,
// backups and the part-type table.
#include <sys/stat.h>
#include <unistd.h>
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>
#include "choiceOption.h"
#include "command.h"
#include "exitCodes.h"
#include "failureReport.h"
#include "inputError.h"
#include "inputFile.h"
#include "inputText.h"
#include "namedFile.h"
#include "outputFiles.h"
#include "outputFolder.h"
#include "outputText.h"
#include "qx/binaryBuffer.h"
#include "qx/exception.h"
#include "qx/file.h"
#include "qx/heldFolder.h"
#include "qx/replaceFile.h"
#include "qx/systemName.h"
#include "qx/xml.h"
#include "qxDentalBase/databaseConfig.h"
#include "qxDentalBase/fileProtection.h"
#include "qxDentalBase/formatVersion.h"
#include "qxDentalBase/partType.h"
#include "qxappBase/appGlobals.h"

namespace calvora {

namespace {

using namespace qxdentalbase;

struct dbOptions {
    std::string db, configDb, keyFile, keyBases;
    std::string in, out, file, name, state;
    bool exportFile = false, all = false;
};

qx::string pathText(const std::string& arg) {
    try {
        return qx::string::fromUtf8(arg);
    } catch (const qx::exception&) {
        throw CLI::ValidationError("a path is not valid UTF-8");
    }
}

// An input's bytes, read in its folder as held from its check (see checkFiles).
qx::binaryBuffer bytesOf(const qx::file& f) {
    const int fd = qx::openInput(f);
    qx::binaryBuffer bytes;
    try {
        bytes.readFrom(fd, f);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return bytes;
}

std::vector<std::string> linesOf(const std::string& path) {
    requireInput(path);
    const qx::binaryBuffer read = bytesOf(namedFile(path));
    const std::string bytes(reinterpret_cast<const char*>(read.data()), read.size());
    // A byte-order mark is no part of the first key: kept, it changed the key itself.
    const std::string_view text = withoutByteOrderMark(bytes);
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') { lines.push_back(line); line.clear(); }
        else line.push_back(c);
    }
    if (!line.empty()) lines.push_back(line);
    for (auto& l : lines)
        if (!l.empty() && l.back() == '\r') l.pop_back();
    return lines;
}

// The installation key: the first line of the file, UTF-8.
qx::string readKey(const std::string& path) {
    std::vector<std::string> lines = linesOf(path);
    // An empty key would protect files under the built-in key base instead, without a word.
    if (lines.empty() || lines[0].empty()) throw inputError(path, 1, "no installation key on the first line");
    // The key goes to the library as text that ends at a zero: the rest would be dropped, and a
    // key that starts with one protects nothing.
    if (lines[0].find('\0') != std::string::npos) throw inputError(path, 1, "the key holds a zero character");
    try {
        return qx::string::fromUtf8(lines[0]);
    } catch (const qx::exception&) {
        throw inputError(path, 1, "the key is not valid UTF-8");
    }
}

// Three lines: the database, the alternative and the export key base.
void readKeyBases(const std::string& path) {
    std::vector<std::string> lines = linesOf(path);
    const keyBase order[] = {keyBase::database, keyBase::alternative, keyBase::exportFile};
    // The line at fault: the first one too many, or the first one missing.
    if (lines.size() != 3)
        throw inputError(path, static_cast<long>(std::min<size_t>(lines.size(), 3) + 1),
                         "expected three key bases, one a line");
    for (size_t i = 0; i < 3; ++i)
        if (!setKeyBase(order[i], lines[i]))
            throw inputError(path, static_cast<long>(i + 1), "a key base must not be empty");
}

void setUp(const dbOptions& o) {
    if (!o.keyBases.empty()) readKeyBases(o.keyBases);
    const qx::string key = o.keyFile.empty() ? qx::string() : readKey(o.keyFile);
    const qx::directory db = o.db.empty() ? qx::directory() : namedFolder(o.db);
    databaseConfig::initialize(db, db, db, db, key, false);
    if (!o.configDb.empty())
        qxdental::appGlobals::instance().setValue(u"configdbpath", namedFolder(o.configDb).fullName());
}

qx::binaryBuffer readPayload(const qx::file& f, bool exportFile) {
    qx::binaryBuffer out;
    if (exportFile) decryptExportFile(f, out, [] { return false; });
    else decryptDatabaseFile(f, out);
    return out;
}

int encrypt(const dbOptions& o) {
    qx::binaryBuffer payload = bytesOf(namedFile(o.in));
    // The library writes no database file of an empty payload (an export file it does write):
    // said as such, not as a write that failed.
    if (!o.exportFile && payload.empty()) {
        reportFailure(shownName(o.in) + ": the input is empty, nothing written");
        return exitFailed;
    }
    // Written once, through the new file's descriptor.
    qx::replaceFile(outputFile(o.out), [&](qx::temporaryFile& fresh) {
        if (o.exportFile) encryptExportFile(payload, fresh);
        else encryptDatabaseFile(payload, fresh);
    });
    return exitDone;
}

// A folder option a command cannot do without: the library would look in a folder of no name.
void needs(const std::string& folder, const char* command, const char* option) {
    if (folder.empty()) throw CLI::ValidationError(std::string(command) + " needs " + option);
}

int check(const dbOptions& o) {
    needs(o.db, "check", "--db");
    const bool ok = databaseConfig::instance()->checkDatabaseVersion();
    std::puts(ok ? "ok" : "newer");
    return ok ? exitDone : exitNo;
}

int backup(const dbOptions& o) {
    const qx::file b = backupDatabaseFile(namedFile(o.file));
    std::printf("%s\n", b.empty() ? "" : shownLine(b.utf8()).c_str());
    return exitDone;
}

// Whether the bytes are an XML document as a text file holds one: "<" first, after a byte-order
// mark and blanks (the XML reader alone would take text before the root element).
bool isXmlText(const unsigned char* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!text.starts_with("\xFF\xFE") && !text.starts_with("\xFE\xFF")) {
        text = withoutByteOrderMark(text);
        const size_t first = text.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos || text[first] != '<') return false;
    }
    try {
        qx::xmlDocument::createXmlDocument()->load(data, size);
        return true;
    } catch (const qx::exception&) {
        return false;
    }
}

// The payload of a protected file that the command rewrites or hands on. The older layout has no
// header, so any file that is no compound document reads as one; but every database file holds
// an XML document, so a read that gives none is no protected file (a picture, say) and is
// refused before anything is written. With plainXml, a file of plain XML is taken as it stands
// (the part-type table's reader takes such a file so): read as the older layout it was lost.
[[noreturn]] void notProtected(const std::string& name) {
    throw std::runtime_error(shownName(name) +
                             ": not a protected file: no compound document, and no XML document in the older layout");
}

qx::binaryBuffer protectedPayload(const qx::file& f, bool exportFile, bool plainXml) {
    qx::binaryBuffer payload = readPayload(f, exportFile);
    if (readFormatNumber(f) != -1 || isXmlText(payload.data(), payload.size())) return payload;
    if (!plainXml) notProtected(qx::nameToSystem(f.fullName()));
    const qx::binaryBuffer plain = bytesOf(f);
    if (isXmlText(plain.data(), plain.size())) return plain;
    notProtected(qx::nameToSystem(f.fullName()));
}

// The library answers -1 for a file of the older layout and for one that is no protected file at
// all (a plain XML file, an empty file, a mesh); only the first is a format. A file of the older
// layout may be a database or an export file.
int format(const dbOptions& o) {
    const qx::file f = namedFile(o.file);
    const int32_t n = readFormatNumber(f);
    if (n == -1) {
        const auto holdsXml = [&](bool exportFile) {
            const qx::binaryBuffer payload = readPayload(f, exportFile);
            return isXmlText(payload.data(), payload.size());
        };
        if (!holdsXml(false) && !holdsXml(true)) notProtected(qx::nameToSystem(f.fullName()));
    }
    const bool newer = isInNewerFormatOuter(f);
    std::printf("%d%s\n", n, newer ? " newer" : "");
    return newer ? exitNo : exitDone;
}

int decrypt(const dbOptions& o) {
    const qx::binaryBuffer payload = protectedPayload(namedFile(o.in), o.exportFile, false);
    qx::replaceFile(outputFile(o.out), payload.data(), payload.size());
    return exitDone;
}

// Rewrites a database file in the current format; the backup is put back on any failure, and
// a convert killed half-way leaves the database file in place.
int convert(const dbOptions& o) {
    const qx::file f = namedFile(o.file);
    const qx::binaryBuffer payload = protectedPayload(f, false, true);
    replaceDatabaseFile(f, [&](qx::temporaryFile& fresh) {
        qx::binaryBuffer stored = payload;
        encryptDatabaseFile(stored, fresh);
        // Nothing written (an empty payload) reads as the file itself missing, as before; the
        // fresh file is there from the start, empty.
        struct stat st;
        if (::fstat(fresh.fd(), &st) == 0 && st.st_size == 0) throw qx::fileNotFoundException(f.fullName());
        qx::binaryBuffer back;
        decryptDatabaseFile(fresh, back);
        if (!(back == payload)) throw qx::writeFileException(f.fullName());
    });
    std::printf("%d\n", readFormatNumber(f));
    return exitDone;
}

// The full list reads no table; which types are on, and so the list without --all, needs it.
int listPartTypes(const dbOptions& o) {
    if (!o.all) needs(o.configDb, "parttypes", "--config-db (the folder of the part-type table), or --all");
    std::vector<partType> types;
    partTypeSet::allPartTypes(types, o.all);
    for (const partType& t : types) {
        std::string line = std::to_string(t.value) + " " + partTypeSet::partTypeString(t).toUtf8();
        if (!o.configDb.empty()) line += partTypeSet::useExtendedParttypes(t) ? " on" : " off";
        std::printf("%s\n", line.c_str());
    }
    return exitDone;
}

int switchPartType(const dbOptions& o) {
    const partType t = partTypeSet::partTypeFromString(pathText(o.name));
    // The table is written for the offered types alone: a switch of any other value (such as
    // postandcore_bridge) would be kept in memory and then lost at the save.
    if (!partTypeSet::isExtendedType(t) || partTypeSet::partTypeString(t) != pathText(o.name).lower() ||
        !partTypeSet::isValidPartTypeValue(t.value))
        throw CLI::ValidationError("not an extended part type: " + o.name);
    needs(o.configDb, "parttype", "--config-db (the folder of the part-type table)");
    partTypeSet::setExtendedValid(t, o.state == "on");
    return exitDone;
}

// The files a command takes besides its operands and key files, or writes; each is checked
// before the work.
enum class touches { inputsOnly, out, fileInPlace, databaseFolder, partTypeTable, partTypeTableRewritten };

struct verb {
    int (*run)(const dbOptions&);
    touches files;
};

bool isThere(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// A file the library rewrites or renames where it is, and the backup it makes beside it
// (NAME.backup, an earlier one removed), against the key files: neither may be one of them, by
// whatever name they were given. The file itself is read too: no clash with itself. (The other
// names the library writes there, the new file and the folder copy, take fresh names.)
void checkRewrittenInPlace(const dbOptions& o, const std::string& file, const char* option) {
    checkOutputs({{file, option}}, {o.keyFile, o.keyBases});
    // A file named like its own backup the library refuses itself.
    if (const std::string b = backupFileOf(namedFile(file)).utf8(); !detail::sameEntry(b, file))
        checkOutputs({{b, option}}, {o.keyFile, o.keyBases});
}

// The part-type table in --config-db: read by parttypes and parttype, rewritten by parttype. For
// parttype the library makes a missing folder; a list only reads, so its folder must be there
// (the library would make it, mistyped name and all). A missing table is one with every
// extended type off.
void checkTable(const dbOptions& o, bool written) {
    if (o.configDb.empty()) return;
    const std::string table = o.configDb + "/cvPartType.cvdb";
    if (written) {
        writableFolder(o.configDb, "--config-db");
        if (isThere(o.configDb)) checkRewrittenInPlace(o, table, "--config-db");
    } else {
        existingFolder(o.configDb, "--config-db");
    }
    if (isThere(table)) requireInput(table);
    // Held from here on, as a written table's folder is: read through it.
    if (isThere(o.configDb))
        if (const int held = folderHeldFor(table); held >= 0) ::close(held);
}

// A missing input fails here, before the library sees it: it answers -1 for a missing file as
// for one of the older layout, and backs up the whole folder of a mistyped name. Each input's
// folder is held from here on: its full name may be longer than the system takes.
void checkFiles(const dbOptions& o, touches files) {
    for (const std::string& in : {o.keyFile, o.keyBases, o.in, o.file}) requireHeldInput(in);
    switch (files) {
    case touches::out:
        checkOutputs({{o.out, "OUT"}}, {o.keyFile, o.keyBases, o.in});
        break;
    case touches::fileInPlace:
        checkRewrittenInPlace(o, o.file, "FILE");
        break;
    case touches::databaseFolder:  // one that is not there holds nothing newer: the library says ok
        existingFolder(o.db, "--db");
        if (const int held = folderHeld(o.db); held >= 0) ::close(held);  // listed and read through it
        break;
    case touches::partTypeTable:
    case touches::partTypeTableRewritten:
        checkTable(o, files == touches::partTypeTableRewritten);
        break;
    case touches::inputsOnly:
        break;
    }
}

} // namespace

commandRun defineDb(CLI::App& cmd) {
    cmd.footer("Exit: 0 done, 1 a file in a newer format (format, check), 2 a file that is missing or\n"
               "cannot be read or written, no protected file (format, decrypt, convert), or the library\n"
               "failed (what failed and why, on standard error), 4 a bad key or key-base file,\n"
               "64 wrong usage.");
    auto o = std::make_shared<dbOptions>();
    // Given before the command or after it ("db parttypes --config-db DIR"): each command takes
    // these and lists them in its help.
    cmd.add_option("--db", o->db, "Database folder (initialises the configuration; check needs it)")->type_name("DIR");
    cmd.add_option("--config-db", o->configDb,
                   "Folder of the part-type table, \"configdbpath\" (parttype needs it, parttypes too unless --all)")
        ->type_name("DIR");
    cmd.add_option("--key-file", o->keyFile, "File whose first line is the installation key")
        ->type_name("FILE")
        ->check(inputFile());
    cmd.add_option("--key-bases", o->keyBases, "File of three key bases: database, alternative, export")
        ->type_name("FILE")
        ->check(inputFile());
    cmd.require_subcommand(1);

    auto verbs = std::make_shared<std::map<const CLI::App*, verb>>();
    auto add = [&](const char* name, const char* help, verb v) {
        CLI::App* sub = cmd.add_subcommand(name, help);
        sub->fallthrough();
        (*verbs)[sub] = v;
        return sub;
    };
    for (auto [name, help, r] : {std::tuple{"encrypt", "Write IN's bytes as a protected file OUT", &encrypt},
                                 std::tuple{"decrypt", "Write the payload of protected file IN (either layout) to OUT", &decrypt}}) {
        CLI::App* sub = add(name, help, {r, touches::out});
        const bool plain = r == &encrypt;
        sub->add_option("IN", o->in, plain ? "The bytes to protect" : "The protected file")->required()->check(inputFile());
        sub->add_option("OUT", o->out, plain ? "The protected file to write" : "The file to write the payload to")
            ->required();
        sub->add_flag("--export", o->exportFile, "An export file");
    }
    add("format", "Print the format number of FILE (\"newer\" when above 3)", {&format, touches::inputsOnly})
        ->add_option("FILE", o->file, "A protected file")
        ->required()
        ->check(inputFile());
    add("check", "Check the database folder for files in a newer format (needs --db)", {&check, touches::databaseFolder});
    add("backup", "Back FILE up before it is rewritten: FILE is renamed to NAME.backup; prints the backup",
        {&backup, touches::fileInPlace})
        ->add_option("FILE", o->file, "The database file to back up")
        ->required()
        ->check(inputFile());
    add("convert", "Rewrite database FILE in the current format", {&convert, touches::fileInPlace})
        ->add_option("FILE", o->file, "The database file to rewrite")
        ->required()
        ->check(inputFile());
    add("parttypes", "List the part types: value, name, on/off (needs --config-db; --all alone: value and name)",
        {&listPartTypes, touches::partTypeTable})
        ->add_flag("--all", o->all, "Every part type, also extended ones that are off");
    CLI::App* pt = add("parttype", "Switch an extended part type on or off (needs --config-db)",
                       {&switchPartType, touches::partTypeTableRewritten});
    pt->add_option("NAME", o->name, "An extended part type, e.g. veneer_single")->required();
    pt->add_option("STATE", o->state, "on or off")->required()->check(oneOf({"on", "off"}));

    // A library's failure reaches the host's report as it is thrown.
    return [o, verbs, &cmd]() -> int {
        const verb& v = verbs->at(cmd.get_subcommands().at(0));
        checkFiles(*o, v.files);
        setUp(*o);
        return v.run(*o);
    };
}

} // namespace calvora
