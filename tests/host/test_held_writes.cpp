// A write lands in the folder its output was checked in, whatever happens to the names on the
// way; the program's own files are never written over; a name the system takes is written, and
// a signal that ends a command leaves none of its temporary files behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include "qx/compoundDoc.h"
#include "runProgram.h"
#include "scopedEnv.h"
#include "tempFolder.h"
#include "unprivileged.h"

namespace {

namespace fs = std::filesystem;
using argList = std::vector<std::string>;

const std::string kSamples = CALVORA_SAMPLES;
const std::string kBin = fs::path(CALVORA_EXE).parent_path();

// Every file below folder with its bytes: what a run must leave as it was.
std::map<std::string, std::string> contentOf(const std::string& folder) {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) all[fs::relative(e.path(), folder)] = fileBytes(e.path());
    return all;
}

std::vector<std::string> temporaryFilesIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.path().extension() == ".tmp") found.push_back(e.path());
    return found;
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string copySample(const std::string& sample, const std::string& to) {
    fs::copy_file(kSamples + "/" + sample, to, fs::copy_options::overwrite_existing);
    return to;
}

// How the program ended: its wait status (-1 when it did not start). Output goes nowhere.
int statusOf(argList args, const std::string& cwd = {}) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    // The signals under test reach the program with their own action, whatever this process does
    // with them (a runner may ignore SIGHUP).
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t ending, none;
    sigemptyset(&ending);
    sigemptyset(&none);
    for (const int s : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&ending, s);
    posix_spawnattr_setsigdefault(&attr, &ending);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), environ) == 0) ::waitpid(pid, &status, 0);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    return status;
}

// The hook acts inside the run: preloaded ahead of the sanitizers' runtime, which accepts that.
struct hooked {
    std::string asan = std::string(std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") +
                       ":verify_asan_link_order=0";
    scopedEnv preload{"LD_PRELOAD", WRITE_HOOK};
    scopedEnv sanitizer{"ASAN_OPTIONS", asan.c_str()};
    scopedEnv change;
    hooked(const char* what, const std::string& value) : change(what, value.c_str()) {}
};

argList calvora(argList args) {
    args.insert(args.begin(), CALVORA_EXE);
    return args;
}

// A command that writes, in a run folder: IN is the folder of its inputs, OUT the name of its
// output (a file or a results folder) in another. `output` is a file the run writes there.
struct writer {
    const char* what;
    std::function<argList(const std::string& in, const std::string& out)> args;
    const char* output;
};

// Each command's inputs carry the names it writes, so that a write turned into the input folder
// lands on an input.
std::vector<writer> writers() {
    return {
        {"mesh convert",
         [](const std::string& in, const std::string& out) {
             return argList{"mesh", "convert", copySample("geometry/undercut.stl", in + "/w.stl"), out + "/w.stl"};
         },
         "w.stl"},
        {"nest --svg",
         [](const std::string& in, const std::string& out) {
             return argList{"nest", copySample("nesting/scene.xml", in + "/w.svg"), "--svg", out + "/w.svg"};
         },
         "w.svg"},
        {"pins --out",
         [](const std::string& in, const std::string& out) {
             return argList{"geometry", "pins", copySample("geometry/pins.xml", in + "/w.xml"), "--out", out + "/w.xml"};
         },
         "w.xml"},
        {"db encrypt",
         [](const std::string& in, const std::string& out) {
             writeText(in + "/key.txt", "key\n");
             return argList{"db", "--key-file", in + "/key.txt", "encrypt", copySample("db/parts.xml", in + "/w.cvdb"),
                            out + "/w.cvdb"};
         },
         "w.cvdb"},
        {"undercut --out",
         [](const std::string& in, const std::string& out) {
             return argList{"geometry", "undercut", "div", copySample("geometry/undercut.stl", in + "/regular.stl"),
                            "--roi-down", "--blank", copySample("geometry/undercut_blank.pol", in + "/b.pol"),
                            "--fixture", copySample("geometry/undercut_fixture.pol", in + "/f.pol"), "--out", out};
         },
         "regular.stl"},
        {"features --out",
         [](const std::string& in, const std::string& out) {
             return argList{"geometry", "features", "prep", copySample("geometry/abutment_bore.stl", in + "/m.stl"),
                            "--out", out};
         },
         "prepline_1.pol"},
    };
}

} // namespace

// `lnk` leads to the folder A when the output is checked, and to B, the inputs' folder, from the
// moment the command makes its first temporary file: the write still lands in A.
TEST(HeldWrites, ALinkSwitchedDuringTheRunNeverTurnsTheWrite) {
    for (const writer& w : writers()) {
        tempFolder t;
        fs::create_directory(t.at("A"));
        fs::create_directory(t.at("B"));
        fs::create_directory_symlink("A", t.at("lnk"));
        const argList args = w.args(t.at("B"), t.at("lnk"));
        const std::map<std::string, std::string> inputs = contentOf(t.at("B"));
        int status;
        {
            hooked hook("CALVORA_HOOK_SWITCH", t.at("lnk") + ":B");
            status = statusOf(calvora(args));
        }
        EXPECT_EQ(fs::read_symlink(t.at("lnk")), "B") << w.what << ": the link was switched";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << w.what << ": status " << status;
        EXPECT_EQ(contentOf(t.at("B")), inputs) << w.what << ": the inputs' folder is as it was";
        EXPECT_TRUE(fs::exists(t.at("A/") + w.output)) << w.what << ": written where it was checked";
        EXPECT_EQ(temporaryFilesIn(t.path), std::vector<std::string>{}) << w.what;
    }
}

// The database commands rewrite, link, rename and remove where they checked their file, whatever
// a link in its name points to from a chosen step on: the folder lock taken before the complete
// backup, the backup's own link or rename, or the rewrite's new file. The inputs' folder B holds
// files of the same names (and a backup a user kept), as an old database would.
TEST(HeldWrites, TheDatabaseCommandsWriteWhereTheyChecked) {
    const std::string table = "cvPartType.cvdb";
    const struct {
        const char* what;
        const char* moment;  // "" for the new file's creation
        std::function<argList(const std::string& lnk)> args;
        std::vector<std::string> written;  // in A, afterwards
        std::vector<std::string> gone;     // from A, afterwards
    } rows[] = {
        {"backup", "lock", [](const std::string& l) { return argList{"db", "backup", l + "/w.cvdb"}; },
         {"w.backup", "dbBackup/v3/w.cvdb"}, {"w.cvdb"}},
        {"backup", ".backup", [](const std::string& l) { return argList{"db", "backup", l + "/w.cvdb"}; },
         {"w.backup", "dbBackup/v3/w.cvdb"}, {"w.cvdb"}},
        {"convert", "lock", [](const std::string& l) { return argList{"db", "convert", l + "/w.cvdb"}; },
         {"w.cvdb", "dbBackup/v3/w.cvdb"}, {"w.backup"}},
        {"convert", ".backup", [](const std::string& l) { return argList{"db", "convert", l + "/w.cvdb"}; },
         {"w.cvdb", "dbBackup/v3/w.cvdb"}, {"w.backup"}},
        {"convert", "", [](const std::string& l) { return argList{"db", "convert", l + "/w.cvdb"}; },
         {"w.cvdb", "dbBackup/v3/w.cvdb"}, {"w.backup"}},
        {"parttype", "lock",
         [](const std::string& l) { return argList{"db", "--config-db", l, "parttype", "veneer_single", "on"}; },
         {table, "dbBackup/v3/" + table}, {"cvPartType.backup"}},
        {"parttype", "", [](const std::string& l) { return argList{"db", "--config-db", l, "parttype", "veneer_single", "on"}; },
         {table, "dbBackup/v3/" + table}, {"cvPartType.backup"}},
    };
    for (const auto& r : rows) {
        tempFolder t;
        for (const char* folder : {"A/", "B/"}) {
            fs::create_directory(t.at(folder));
            copySample("db/parts.xml", t.at(folder) + "w.cvdb");
            writeText(t.at(folder) + "w.backup", "kept");
            writeText(t.at(folder) + "cvPartType.backup", "kept");
        }
        // B's table has another type on: a table read through the switched link would carry it
        // into A's.
        writeText(t.at("A/") + table, "<qxDatabase version=\"2\"><parttype_table/></qxDatabase>");
        writeText(t.at("B/") + table, "<qxDatabase version=\"2\"><parttype_table><parttype><name>veneer_bridge</name>"
                                      "<valid>true</valid></parttype></parttype_table></qxDatabase>");
        fs::create_directory_symlink("A", t.at("lnk"));
        const std::map<std::string, std::string> inputs = contentOf(t.at("B"));
        const std::string row = std::string(r.what) + " at '" + r.moment + "'";
        int status;
        {
            hooked hook("CALVORA_HOOK_SWITCH", t.at("lnk") + ":B");
            const scopedEnv at("CALVORA_HOOK_SWITCH_AT", r.moment);
            status = statusOf(calvora(r.args(t.at("lnk"))));
        }
        EXPECT_EQ(fs::read_symlink(t.at("lnk")), "B") << row << ": the link was switched";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << row << ": status " << status;
        EXPECT_EQ(contentOf(t.at("B")), inputs) << row << ": the inputs' folder is as it was";
        for (const std::string& name : r.written) EXPECT_TRUE(fs::exists(t.at("A/") + name)) << row << ": " << name;
        for (const std::string& name : r.gone) EXPECT_FALSE(fs::exists(t.at("A/") + name)) << row << ": " << name;
        EXPECT_EQ(temporaryFilesIn(t.path), std::vector<std::string>{}) << row;
        if (std::string(r.what) != "parttype") continue;
        const programRun listed = runProgram(calvora({"db", "--config-db", t.at("A"), "parttypes"}));
        EXPECT_NE(listed.out.find(" veneer_single on\n"), std::string::npos) << row << "\n" << listed.out;
        EXPECT_EQ(listed.out.find(" veneer_bridge "), std::string::npos) << row << ": A's table read\n" << listed.out;
    }
}

namespace {

// The names made in folder while run runs (inotify), or nullopt where the system cannot watch.
std::optional<std::vector<std::string>> namesMadeIn(const std::string& folder, const std::function<void()>& run) {
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0) return std::nullopt;
    if (::inotify_add_watch(watch, folder.c_str(), IN_CREATE) < 0) {
        ::close(watch);
        return std::nullopt;
    }
    run();
    std::vector<std::string> made;
    alignas(inotify_event) char events[1 << 16];
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
        for (char* at = events; at < events + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
            made.push_back(reinterpret_cast<inotify_event*>(at)->name);
    ::close(watch);
    return made;
}

} // namespace

// db encrypt writes its output once, into the one new file it makes in the folder it checked,
// for a database file and an export file alike: no second file of its own beside that one
// (which the writer made, by its name, and renamed over it), whatever a link in the name points
// to from the moment the new file is made.
TEST(HeldWrites, DbEncryptWritesItsOutputOnce) {
    for (const bool exportFile : {false, true}) {
        tempFolder t;
        fs::create_directory(t.at("A"));
        fs::create_directory(t.at("B"));
        fs::create_directory_symlink("A", t.at("lnk"));
        writeText(t.at("B/key.txt"), "key\n");
        argList args = {"db", "--key-file", t.at("B/key.txt"), "encrypt",
                        copySample("db/parts.xml", t.at("B/w.cvdb")), t.at("lnk/w.cvdb")};
        if (exportFile) args.push_back("--export");
        const std::map<std::string, std::string> inputs = contentOf(t.at("B"));
        int status = -1;
        const auto made = namesMadeIn(t.at("A"), [&] {
            hooked hook("CALVORA_HOOK_SWITCH", t.at("lnk") + ":B");
            status = statusOf(calvora(args));
        });
        if (!made) GTEST_SKIP() << "the system cannot watch a folder (inotify)";
        const std::string row = exportFile ? "export file" : "database file";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << row << ": status " << status;
        EXPECT_EQ(made->size(), 1u) << row << ": files made in A";
        EXPECT_EQ(contentOf(t.at("B")), inputs) << row;
        const programRun back = runProgram(calvora({"db", "--key-file", t.at("B/key.txt"), "format", t.at("A/w.cvdb")}));
        EXPECT_EQ(back.out, "3\n") << row << back.err;
        EXPECT_EQ(temporaryFilesIn(t.path), std::vector<std::string>{}) << row;
    }
}

// SIGTERM, SIGHUP or SIGINT right after the first bytes reach a temporary file: the command
// removes its temporary files and ends as the signal ends it. An output that was there stays.
TEST(HeldWrites, AnEndingSignalLeavesNoTemporaryFile) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        for (const writer& w : writers()) {
            tempFolder t;
            fs::create_directory(t.at("in"));
            fs::create_directory(t.at("out"));
            const argList args = w.args(t.at("in"), t.at("out"));
            t.write("out/" + std::string(w.output), "kept");
            int status;
            {
                hooked hook("CALVORA_HOOK_SIGNAL", std::to_string(signal));
                status = statusOf(calvora(args));
            }
            const std::string row = std::string(w.what) + ", signal " + std::to_string(signal);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << row << ": status " << status;
            EXPECT_EQ(temporaryFilesIn(t.path), std::vector<std::string>{}) << row;
            EXPECT_EQ(t.read("out/" + std::string(w.output)), "kept") << row;
        }
    }
}

// The executable and every library or plug-in the run loads are inputs like any other: refused
// as outputs, and left as they are. The run starts from links to the build, so that no refusal
// missed can break the build itself.
TEST(HeldWrites, TheProgramsOwnFilesAreInputs) {
    // The program, its command modules and the nesting plug-in, with the libraries they load.
    std::vector<std::string> programs = {"calvora", "nestingApi.so"};
    for (const auto& e : fs::directory_iterator(kBin))
        if (e.path().filename().string().starts_with("calvora_")) programs.push_back(e.path().filename());
    const reachableCopy build(kBin, programs);
    if (!build.made()) GTEST_SKIP() << "the build could not be linked or copied to a folder of its own";
    tempFolder t;
    const std::string scene = copySample("nesting/scene.xml", t.at("scene.xml"));
    writeText(t.at("key.txt"), "key\n");
    const struct {
        argList args;
        const char* file;  // of the build, written over
        const char* said;  // the option that names it
    } rows[] = {
        {{"nest", scene, "--out", build.at("libautoNestCore.so")}, "libautoNestCore.so", "--out"},
        {{"nest", scene, "--svg", build.at("calvora_nest.so")}, "calvora_nest.so", "--svg"},
        {{"nest", scene, "--svg", build.at("calvora")}, "calvora", "--svg"},
        {{"compute", "run-test-program", "--device-types", "cpu", "--mesh", copySample("meshes/tetra.stl", t.at("m.stl")),
          "--pgm", build.at("libqxCompute.so")},
         "libqxCompute.so",
         "--pgm"},
        {{"db", "--key-file", t.at("key.txt"), "encrypt", copySample("db/parts.xml", t.at("p.xml")),
          build.at("libqxDentalBase.so")},
         "libqxDentalBase.so",
         "OUT"},
        {{"geometry", "pins", copySample("geometry/pins.xml", t.at("job.xml")), "--svg", build.at("calvora_geometry.so")},
         "calvora_geometry.so",
         "--svg"},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(fs::exists(build.at(row.file))) << row.file;
        const std::string before = fileBytes(build.at(row.file));
        argList args = row.args;
        args.insert(args.begin(), build.at("calvora"));
        const programRun p = runProgram(args);
        EXPECT_EQ(p.code, 64) << row.file << "\n" << p.err;
        EXPECT_NE(p.err.find(std::string(row.said) + ": " + build.at(row.file) + ": also an input of this run"),
                  std::string::npos)
            << p.err;
        EXPECT_EQ(fileBytes(build.at(row.file)), before) << row.file;
    }
}

namespace {

// A folder whose full name is `length` bytes, made of parts the system takes, below base.
std::string folderOfLength(const std::string& base, size_t length) {
    std::string name = base;
    while (name.size() + 1 < length) name += "/" + std::string(std::min<size_t>(200, length - name.size() - 1), 'd');
    return name;
}

} // namespace

// A name is used as given, or relative to the folder held from the check: one that the system
// takes is written even where the full name of the file is longer than the system takes.
TEST(HeldWrites, ANameTheSystemTakesIsWritten) {
    tempFolder t;
    const std::string mesh = copySample("geometry/undercut.stl", t.at("m.stl"));
    // A results folder of 4,085 bytes, made by the command: each of its files' full names is
    // longer than the system takes.
    {
        const std::string dir = folderOfLength(t.path, 4085);
        fs::create_directories(fs::path(dir).parent_path());
        const programRun p = runProgram(calvora({"geometry", "undercut", "div", mesh, "--roi-down", "--blank",
                                                 copySample("geometry/undercut_blank.pol", t.at("b.pol")), "--fixture",
                                                 copySample("geometry/undercut_fixture.pol", t.at("f.pol")), "--out", dir}));
        EXPECT_EQ(p.code, 0) << p.err;
        EXPECT_EQ(p.err, "");
        const std::string parent = fs::path(dir).parent_path();
        EXPECT_EQ(statusOf({"/usr/bin/test", "-s", fs::path(dir).filename().string() + "/singular.txt"}, parent), 0);
    }
    // A relative name of 254 bytes in a folder whose full name is 4,042: the temporary file's
    // name, and the file's full name, are longer than the system takes.
    {
        const std::string cwd = folderOfLength(t.path + "/rel", 4042);
        fs::create_directories(cwd);
        const std::string name = std::string(250, 'o') + ".stl";
        EXPECT_EQ(statusOf(calvora({"mesh", "convert", mesh, name}), cwd), 0);
        EXPECT_EQ(statusOf({"/usr/bin/test", "-s", name}, cwd), 0) << "written";
    }
    // A full name of 4,090 bytes: its temporary file's full name is longer than the system takes.
    {
        const std::string dir = folderOfLength(t.path + "/abs", 4080);
        fs::create_directories(dir);
        const std::string out = dir + "/" + std::string(4090 - dir.size() - 5, 'x') + ".stl";
        ASSERT_EQ(out.size(), 4090u);
        const programRun p = runProgram(calvora({"mesh", "convert", mesh, out}));
        EXPECT_EQ(p.code, 0) << p.err;
        EXPECT_EQ(temporaryFilesIn(t.path), std::vector<std::string>{});
    }
}

// The database commands read and write relative names of 252 and 254 bytes in a folder whose
// full name is 4,042 bytes: each file's full name is longer than the system takes, the name is
// not (nor the rewritten file's backup name, two bytes longer). Made absolute, every input was
// "not found", and check passed over a newer file there.
TEST(HeldWrites, TheDatabaseCommandsTakeARelativeNameInALongFolder) {
    tempFolder t;
    const std::string cwd = folderOfLength(t.path + "/rel", 4042);
    fs::create_directories(cwd);
    const std::string sample = kSamples + "/db/parts.xml";
    auto named = [](size_t length, char c, const std::string& extension) {
        return std::string(length - extension.size(), c) + extension;
    };
    const std::string key = named(254, 'k', ".txt"), in = named(254, 'i', ".xml"), file = named(252, 'f', ".cvdb"),
                      out = named(254, 'o', ".xml");
    ASSERT_EQ(statusOf({"/usr/bin/cp", sample, in}, cwd), 0);
    ASSERT_EQ(statusOf({"/usr/bin/cp", kSamples + "/db/parts.xml", key}, cwd), 0);  // its first line is the key
    ASSERT_EQ(statusOf({"/usr/bin/mkdir", "c"}, cwd), 0);
    const struct {
        argList args;
        const char* shows;  // on standard output
    } rows[] = {
        {{"db", "--key-file", key, "encrypt", in, file}, ""},
        {{"db", "--key-file", key, "format", file}, "3\n"},
        {{"db", "--key-file", key, "decrypt", file, out}, ""},
        {{"db", "--key-file", key, "convert", file}, "3\n"},
        {{"db", "--key-file", key, "decrypt", file, out}, ""},
        {{"db", "--key-file", key, "--config-db", "c", "parttype", "veneer_single", "on"}, ""},
        {{"db", "--key-file", key, "--config-db", "c", "parttypes"}, "\n17 veneer_single on\n"},
    };
    for (const auto& row : rows) {
        const programRun p = runProgram(calvora(row.args), cwd);
        EXPECT_EQ(p.code, 0) << row.args[3] << " " << row.args[4] << "\n" << p.err;
        EXPECT_NE(p.out.find(row.shows), std::string::npos) << row.args[3] << " " << row.args[4] << "\n" << p.out;
    }
    EXPECT_EQ(statusOf({"/usr/bin/cmp", "-s", sample, out}, cwd), 0) << "decrypted as encrypted";
    // A file in a newer format there is found.
    {
        qx::compoundDocWriter w(t.file("newer.cvdb"));
        const int32_t format[] = {5, 0, 4};
        ASSERT_TRUE(w.write(u"format", format, sizeof format));
        ASSERT_TRUE(w.close());
    }
    ASSERT_EQ(statusOf({"/usr/bin/cp", t.at("newer.cvdb"), named(254, 'n', ".cvdb")}, cwd), 0);
    const programRun check = runProgram(calvora({"db", "--db", ".", "check"}), cwd);
    EXPECT_EQ(check.code, 1) << check.err;
    EXPECT_EQ(check.out, "newer\n");
}

// An NC plug-in writes its files into the calculation folder as it was checked: `lnk` leads to
// the empty folder A at the check and to B, the sample's folder, from a chosen file the run makes
// on (the first, a job file, a model file, the side files at the end); what the plug-in and the
// host write lands in A, and B stays as it was.
TEST(HeldWrites, ALinkSwitchedDuringAnNcRunNeverTurnsItsWrites) {
    const struct {
        const char* plugin;
        const char* sample;
        std::vector<std::string> options;  // below the sample's copy
        const char* written;               // in the calculation folder
    } rows[] = {
        {"outputImes.so", "imes", {}, "job1.pof"},
        {"outputRendaq.so", "rendaq", {"--overlay", "overlay", "--machines", "pp/Mdf"}, "job1.cfg"},
    };
    for (const auto& row : rows) {
        for (const char* step : {"1", "2", "5", "12", "24"}) {
            tempFolder t;
            fs::create_directory(t.at("A"));
            const std::string base = t.at("B");
            fs::copy(kSamples + "/ncoutput/" + row.sample, base, fs::copy_options::recursive);
            fs::create_directory_symlink("A", t.at("lnk"));
            argList args = calvora({"nc", "run", row.plugin, base + "/run.xml", "--calc", t.at("lnk")});
            for (size_t i = 0; i < row.options.size(); ++i)
                args.push_back(i % 2 ? base + "/" + row.options[i] : row.options[i]);
            const std::map<std::string, std::string> sample = contentOf(base);
            {
                scopedEnv pp("CALVORA_FAKE_LUMETRA_PP", "1");
                scopedEnv at("CALVORA_HOOK_SWITCH_AT", step);
                hooked hook("CALVORA_HOOK_SWITCH", t.at("lnk") + ":B");
                statusOf(args);
            }
            const std::string what = std::string(row.plugin) + ", switched at file " + step;
            EXPECT_EQ(fs::read_symlink(t.at("lnk")), "B") << what << ": the link was switched";
            EXPECT_EQ(contentOf(base), sample) << what << ": the sample's folder is as it was";
            EXPECT_TRUE(fs::exists(t.at("A/") + row.written)) << what << ": written where it was checked";
            EXPECT_EQ(temporaryFilesIn(t.path), std::vector<std::string>{}) << what;
        }
    }
}

// A folder below a results folder where the command writes is made and written without following
// links: a link a user put there is refused before the work, named as the folder, and nothing is
// written through it.
TEST(HeldWrites, ALinkInsideAResultsFolderIsRefused) {
    const char* links[] = {"autoFeatureDetectAPI", "autoFeatureDetectAPI/findPrepLines"};
    for (const char* link : links) {
        tempFolder t;
        const std::string mesh = copySample("geometry/abutment_bore.stl", t.at("m.stl"));
        fs::create_directories(t.at("elsewhere"));
        fs::create_directories(fs::path(t.at("d/") + link).parent_path());
        fs::create_directory_symlink(t.at("elsewhere"), t.at("d/") + link);
        const programRun p = runProgram(calvora({"geometry", "features", "prep", mesh, "--dumps", t.at("d")}));
        EXPECT_EQ(p.code, 64) << link << "\n" << p.err;
        EXPECT_EQ(p.err.substr(0, p.err.find('\n')),
                  "calvora: --dumps: " + t.at("d/") + link + ": a link, which is not followed below a results folder");
        EXPECT_TRUE(fs::is_empty(t.at("elsewhere"))) << link;
    }
}

// An NC plug-in takes its output folder and the names it writes there from the run's
// configuration: a fixed folder whose calculation sub-folder is the build's, a dump copied under
// the output's name with the dump's extension, would replace a library of the run. Such a folder
// is refused before anything is written into it.
TEST(HeldWrites, AnNcOutputFolderHoldingTheProgramsFilesIsRefused) {
    const reachableCopy build(kBin, {"calvora", "calvora_nc.so", "outputImes.so", "fakeLumetra"});
    if (!build.made()) GTEST_SKIP() << "the build could not be linked or copied to a folder of its own";
    const fs::path folder = fs::path(build.at("calvora")).parent_path();
    tempFolder t;
    fs::copy(kSamples + "/ncoutput/imes", t.at("imes"), fs::copy_options::recursive);
    writeText(t.at("imes/dumps/doc.so"), "x");
    std::string run = fileBytes(t.at("imes/run.xml"));
    const size_t at = run.find("<config key=\"ppoutname\"");
    ASSERT_NE(at, std::string::npos);
    run.replace(at, run.find("/>", at) + 2 - at,
                "<config key=\"ppoutdir\" value=\"fix\"/><config key=\"ppoutfixdir\" value=\"" +
                    folder.parent_path().string() + "\"/><config key=\"ppoutname\" value=\"libqxUtils\"/>");
    run.replace(run.find("dumps/document.txt"), 18, "dumps/doc.so");
    writeText(t.at("imes/run.xml"), run);
    const std::string before = fileBytes(build.at("libqxUtils.so"));
    const programRun p = runProgram({build.at("calvora"), "nc", "run", build.at("outputImes.so"), t.at("imes/run.xml"),
                                     "--calc", t.at("calc/") + folder.filename().string()});
    EXPECT_EQ(p.code, 64) << p.out << p.err;
    EXPECT_NE(p.err.find("the NC output folder " + folder.string() + " holds "), std::string::npos) << p.err;
    EXPECT_EQ(fileBytes(build.at("libqxUtils.so")), before);
}

// The same signals during nc run (a fresh calculation folder) and during import (a CAM5 job,
// unpacked in a private folder of the temp folder): each run dies by the signal and leaves no
// temporary file, nor anything in the temp folder it was given.
TEST(HeldWrites, AnEndingSignalDuringAnNcRunOrAnImportLeavesNoTemporaryFile) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        tempFolder t;
        fs::copy(kSamples + "/ncoutput/imes", t.at("imes"), fs::copy_options::recursive);
        t.write("job/Surface_A.stl", fileBytes(kSamples + "/meshes/tetra.stl"));
        t.write("job/JobInfo.cam5", "<JobInfo><JobType>53</JobType><Attachments>Surface_A.stl</Attachments></JobInfo>");
        ASSERT_EQ(runProgram({FAKE_CAM5_DECRYPTOR, "--pack", t.at("job"), t.at("job.cam5zip")}).code, 0);
        fs::create_directory(t.at("tmp"));
        const argList runs[] = {
            calvora({"nc", "run", "outputImes.so", t.at("imes/run.xml"), "--calc", t.at("calc")}),
            calvora({"import", t.at("job.cam5zip"), "--full-denture"}),
        };
        for (const argList& args : runs) {
            int status;
            {
                scopedEnv temp("TMPDIR", t.at("tmp").c_str());
                hooked hook("CALVORA_HOOK_SIGNAL", std::to_string(signal));
                status = statusOf(args);
            }
            const std::string row = args[1] + ", signal " + std::to_string(signal);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << row << ": status " << status;
            EXPECT_EQ(temporaryFilesIn(t.path), std::vector<std::string>{}) << row;
            EXPECT_TRUE(fs::is_empty(t.at("tmp"))) << row;
        }
    }
}

// SIGTERM, SIGHUP or SIGINT just after the unfinished copy of a database folder or an import's
// private folder is made (before anything could hold it for the signals), or after the first
// bytes of the copy's first file: the run ends by the signal, and the folder goes with it.
TEST(HeldWrites, AnEndingSignalAsAFolderIsMadeOrFilledLeavesNoFolder) {
    const struct {
        const char* what;
        const char* moment;  // CALVORA_HOOK_SIGNAL_AT
        const char* left;    // the folder that must be empty afterwards
    } rows[] = {
        {"db convert", "made:v3.unfinished-", "db/dbBackup"},
        {"db convert", "1", "db/dbBackup"},
        {"import", "made:qx", "tmp"},
    };
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        for (const auto& r : rows) {
            tempFolder t;
            const std::string db = copySample("db/parts.xml", t.write("db/w.cvdb", ""));
            t.write("db/sub/a.txt", "a");
            t.write("job/Surface_A.stl", fileBytes(kSamples + "/meshes/tetra.stl"));
            t.write("job/JobInfo.cam5", "<JobInfo><JobType>53</JobType><Attachments>Surface_A.stl</Attachments></JobInfo>");
            ASSERT_EQ(runProgram({FAKE_CAM5_DECRYPTOR, "--pack", t.at("job"), t.at("job.cam5zip")}).code, 0);
            fs::create_directory(t.at("tmp"));
            const std::string before = fileBytes(db);
            const argList args = std::string(r.what) == "import" ? calvora({"import", t.at("job.cam5zip"), "--full-denture"})
                                                                 : calvora({"db", "convert", db});
            int status;
            {
                scopedEnv temp("TMPDIR", t.at("tmp").c_str());
                scopedEnv at("CALVORA_HOOK_SIGNAL_AT", r.moment);
                hooked hook("CALVORA_HOOK_SIGNAL", std::to_string(signal));
                status = statusOf(args);
            }
            const std::string row = std::string(r.what) + " at " + r.moment + ", signal " + std::to_string(signal);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << row << ": status " << status;
            EXPECT_TRUE(!fs::exists(t.at(r.left)) || fs::is_empty(t.at(r.left))) << row;
            EXPECT_EQ(fileBytes(db), before) << row;
        }
    }
}

// With the calculation folder's link switched at a chosen file the run makes, an NC run reads
// what it wrote where it wrote it: it ends as a run without the switch, with the same messages
// and the same files.
TEST(HeldWrites, AnNcRunWithItsCalculationFolderSwitchedEndsAsWithout) {
    struct outcome {
        int status;
        std::string said;
        std::map<std::string, std::string> written;
    };
    const auto run = [](const char* step) {
        tempFolder t;
        fs::create_directory(t.at("A"));
        fs::copy(kSamples + "/ncoutput/rendaq", t.at("B"), fs::copy_options::recursive);
        fs::create_directory_symlink("A", t.at("lnk"));
        argList args = calvora({"nc", "run", "outputRendaq.so", t.at("B/run.xml"), "--calc", t.at("lnk"), "--overlay",
                                t.at("B/overlay"), "--machines", t.at("B/pp/Mdf")});
        programRun p;
        {
            scopedEnv at("CALVORA_HOOK_SWITCH_AT", step);
            hooked hook("CALVORA_HOOK_SWITCH", t.at("lnk") + ":B");
            p = runProgram(args);
        }
        // The run's own folder named alike in every run.
        const auto named = [&t](std::string text) {
            for (size_t at; (at = text.find(t.path)) != std::string::npos;) text.replace(at, t.path.size(), "T");
            return text;
        };
        std::map<std::string, std::string> written = contentOf(t.at("A"));
        for (auto& [name, bytes] : written) bytes = named(bytes);
        return outcome{p.code, named(p.out + p.err), written};
    };
    const outcome plain = run("1000");
    ASSERT_EQ(plain.status, 0) << plain.said;
    for (const char* step : {"1", "2", "5", "12", "24"}) {
        const outcome switched = run(step);
        EXPECT_EQ(switched.status, plain.status) << "switched at file " << step << "\n" << switched.said;
        EXPECT_EQ(switched.said, plain.said) << "switched at file " << step;
        EXPECT_EQ(switched.written, plain.written) << "switched at file " << step;
    }
}
