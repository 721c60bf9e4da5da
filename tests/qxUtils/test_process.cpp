#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include "qx/process.h"
#include "qx/system.h"
#include "tempFolder.h"

namespace {

TEST(StartProcess, WaitsAndReportsExitCodes) {
    struct { const char16_t* program; const char16_t* cmdline; long code; } cases[] = {
        {u"/bin/true", u"", 0},
        {u"/bin/false", u"", 1},
        {u"/bin/sh", u"-c \"exit 3\"", 3},
        {u"/bin/sh", u"-c \"kill -9 $$\"", 128 + 9},
    };
    for (const auto& c : cases) {
        qx::processHandle h;
        unsigned long pid = 0;
        void* thread = &pid;
        ASSERT_TRUE(qx::startProcess(c.program, c.cmdline, qx::SP_WAIT, &pid, &thread, &h, qx::directory()));
        EXPECT_NE(pid, 0ul);
        EXPECT_EQ(thread, nullptr);
        long code = -1;
        ASSERT_TRUE(qx::getExitCodeProcess(h, &code));
        EXPECT_EQ(code, c.code) << qx::string(c.cmdline).toUtf8();
    }
}

TEST(StartProcess, ProgramsThatCannotStartFail) {
    tempFolder t;
    std::ofstream(t.path + "/notExecutable") << "#!/bin/sh\n";
    const qx::string programs[] = {t.q() + u"/missing", t.q() + u"/notExecutable", t.q(), u""};
    for (const qx::string& p : programs) {
        qx::processHandle h;
        EXPECT_FALSE(qx::startProcess(p, std::vector<qx::string>{}, qx::SP_WAIT, &h, qx::directory()))
            << p.toUtf8();
        EXPECT_FALSE(h.isValid());
        int code = -1;
        EXPECT_FALSE(qx::getExitCodeProcess(h, &code));
        EXPECT_EQ(code, -1);
    }
    qx::processHandle h;
    EXPECT_FALSE(qx::startProcess(u"/bin/true", std::vector<qx::string>{}, 0, &h, qx::directory(t.q(), u"noFolder")));
}

TEST(StartProcess, WorkingFolderAndArgumentsReachTheProgram) {
    tempFolder t;
    // The program writes its folder and its arguments; no shell parses the arguments.
    std::vector<qx::string> args = {u"-c", u"pwd > out.txt; printf '%s|' \"$@\" >> out.txt", u"sh", u"a b",
                                    u"$HOME;x", u"\"q\""};
    qx::processHandle h;
    ASSERT_TRUE(qx::startProcess(u"/bin/sh", args, qx::SP_WAIT | qx::SP_HIDDEN, &h, qx::directory(t.q())));
    std::ifstream in(t.path + "/out.txt");
    std::string folder, rest;
    std::getline(in, folder);
    std::getline(in, rest);
    EXPECT_EQ(qx::directory(qx::string::fromUtf8(folder)).fullName(), qx::directory(t.q()).fullName());
    EXPECT_EQ(rest, "a b|$HOME;x|\"q\"|");
}

TEST(StartProcess, WithoutWaitTheHandleWaitsLater) {
    qx::processHandle h;
    ASSERT_TRUE(qx::startProcess(u"/bin/sh", std::vector<qx::string>{u"-c", u"exit 5"}, 0, &h, qx::directory()));
    ASSERT_TRUE(h.wait());
    long code = 0;
    ASSERT_TRUE(qx::getExitCodeProcess(h, &code));
    EXPECT_EQ(code, 5);
}

TEST(StartProcess, AChildReapedElsewhereHasEnded) {
    for (bool blocking : {false, true}) {
        qx::processHandle h;
        ASSERT_TRUE(qx::startProcess(u"/bin/true", std::vector<qx::string>{}, 0, &h, qx::directory()));
        int status = 0;
        ASSERT_EQ(::waitpid(h.pid(), &status, 0), h.pid());  // someone else takes the status
        EXPECT_TRUE(blocking ? h.wait() : h.hasEnded());
        EXPECT_TRUE(h.hasEnded());
        long code = 0;
        EXPECT_TRUE(qx::getExitCodeProcess(h, &code));
        EXPECT_EQ(code, -1);  // not known any more
    }
}

// A caller that ignores SIGPIPE does not hand that on: the program ends on a closed pipe as
// programs expect (a shell that starts with it ignored may not even take it back).
TEST(StartProcess, ProgramsStartWithSigpipeAtItsDefault) {
    struct sigaction ignore{}, before{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &before), 0);
    qx::processHandle h;
    const bool started =
        qx::startProcess(u"/bin/sh", std::vector<qx::string>{u"-c", u"kill -PIPE $$; exit 7"}, qx::SP_WAIT, &h,
                         qx::directory());
    ::sigaction(SIGPIPE, &before, nullptr);
    ASSERT_TRUE(started);
    long code = -1;
    ASSERT_TRUE(qx::getExitCodeProcess(h, &code));
    EXPECT_EQ(code, 128 + SIGPIPE);
}

// A host started with its standard streams closed: the program still finds all three open,
// so that the first file it opens does not take one's place and collect its messages.
TEST(StartProcess, ProgramsGetStandardStreamsTheHostLacks) {
    int saved[3];
    for (int fd = 0; fd < 3; ++fd) saved[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    for (int fd = 0; fd < 3; ++fd) ::close(fd);
    qx::processHandle h;
    const bool started = qx::startProcess(
        u"/bin/sh", std::vector<qx::string>{u"-c", u": <&0 && : >&1 && : >&2"}, qx::SP_WAIT, &h, qx::directory());
    for (int fd = 0; fd < 3; ++fd)
        if (saved[fd] >= 0) {
            ::dup2(saved[fd], fd);
            ::close(saved[fd]);
        }
    ASSERT_TRUE(started);
    long code = -1;
    ASSERT_TRUE(qx::getExitCodeProcess(h, &code));
    EXPECT_EQ(code, 0);
}

size_t threadCount() {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) n += e.is_directory();
    return n;
}

TEST(StartProcess, LetGoChildrenShareOneReaperAndLeaveNoZombies) {
    // Sanitizer runtimes start a helper thread with the first thread; count it beforehand.
    std::thread([] {}).join();
    const size_t before = threadCount();
    std::vector<pid_t> pids;
    for (int i = 0; i < 8; ++i) {
        qx::processHandle h;
        ASSERT_TRUE(qx::startProcess(u"/bin/sleep", std::vector<qx::string>{u"0.2"}, 0, &h, qx::directory()));
        pids.push_back(h.pid());
    }  // each handle closes here with its program still running
    EXPECT_LE(threadCount(), before + 1);
    // A reaped child is gone; a zombie would still answer kill(pid, 0).
    for (pid_t pid : pids) {
        int waited = 0;
        while (::kill(pid, 0) == 0 && waited++ < 600) ::usleep(50 * 1000);
        EXPECT_NE(::kill(pid, 0), 0) << pid;
    }
}

// Letting a child go while no thread can be started (a process at its thread limit) must not
// end the process; the child is reaped once a reaper can start. A default stack no mapping can
// hold makes every thread start fail.
int letGoWithoutThreads() {
    pthread_attr_t attr;
    size_t usual = 0;
    if (pthread_getattr_default_np(&attr) != 0 || pthread_attr_getstacksize(&attr, &usual) != 0) return 10;
    if (pthread_attr_setstacksize(&attr, size_t(1) << 50) != 0 || pthread_setattr_default_np(&attr) != 0) return 11;
    std::vector<pid_t> pids;
    for (int i = 0; i < 2; ++i) {
        qx::processHandle h;
        if (!qx::startProcess(u"/bin/sleep", std::vector<qx::string>{u"0.2"}, 0, &h, qx::directory())) return 12;
        pids.push_back(h.pid());
    }
    if (pthread_attr_setstacksize(&attr, usual) != 0 || pthread_setattr_default_np(&attr) != 0) return 13;
    pthread_attr_destroy(&attr);
    qx::processHandle h;
    if (!qx::startProcess(u"/bin/sleep", std::vector<qx::string>{u"0.1"}, 0, &h, qx::directory())) return 14;
    pids.push_back(h.pid());
    h.close();
    for (pid_t pid : pids) {
        int waited = 0;
        while (::kill(pid, 0) == 0 && waited++ < 600) ::usleep(50 * 1000);
        if (::kill(pid, 0) == 0) return 15;
    }
    return 0;
}

TEST(StartProcessDeathTest, LetGoWhileNoThreadCanStart) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(letGoWithoutThreads()), ::testing::ExitedWithCode(0), "");
}

TEST(SplitCommandLine, QuotingRule) {
    struct { const char16_t* in; std::vector<qx::string> out; } cases[] = {
        {u"", {}},
        {u"  a  b\tc ", {u"a", u"b", u"c"}},
        {u"\"C:\\Program Files\\x.cfg\" -v", {u"C:\\Program Files\\x.cfg", u"-v"}},
        {u"a\"b c\"d", {u"ab cd"}},
        {u"\"\"", {u""}},
        {u"say \\\"hi\\\"", {u"say", u"\"hi\""}},
        {u"\"dir\\\\\" next", {u"dir\\", u"next"}},
        {u"a\\\\b", {u"a\\\\b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(qx::splitCommandLine(c.in), c.out) << qx::string(c.in).toUtf8();
}

TEST(System, NamesAndComparisons) {
    EXPECT_FALSE(qx::getComputerName().empty());
    EXPECT_FALSE(qx::getUserName().empty());
    EXPECT_TRUE(qx::dblEq(1.0, 1.0005, 0.001));
    EXPECT_TRUE(qx::dblEq(1.0, 1.5, 0.5));
    EXPECT_FALSE(qx::dblEq(1.0, 1.002, 0.001));
    EXPECT_DOUBLE_EQ(qx::angle::fromDegree(180).radians(), 3.14159265358979323846);
    EXPECT_DOUBLE_EQ(qx::angle::fromRadians(-3.14159265358979323846 / 2).degree(), -90.0);
    EXPECT_DOUBLE_EQ(qx::angle::fromDegree(-90).degreeBetweenZeroAndTwoPi(), 270.0);
}

int answerNo(void*, const qx::string&, const qx::string&, int) { return qx::IDNO; }

// Found by a conformance run: the stand-in answered "ok" to a yes/no box. It answers a button
// of the box: the set answer when the box has it, else the first button.
TEST(System, MessageBoxDefaultAnswerIsOneOfTheBoxsButtons) {
    struct row {
        int answer, style, expected;
    };
    const row rows[] = {
        {0, qx::MB_OK, qx::IDOK},           {0, qx::MB_YESNO, qx::IDYES},
        {0, qx::MB_YESNOCANCEL | 0x20, qx::IDYES}, {0, qx::MB_RETRYCANCEL, qx::IDRETRY},
        {0, qx::MB_ABORTRETRYIGNORE, qx::IDABORT}, {0, 0x0F, qx::IDOK},
        {qx::IDOK, qx::MB_YESNO, qx::IDYES}, {qx::IDNO, qx::MB_YESNO | 0x40, qx::IDNO},
        {qx::IDNO, qx::MB_OKCANCEL, qx::IDOK}, {qx::IDCANCEL, qx::MB_OKCANCEL, qx::IDCANCEL},
        {qx::IDCANCEL, qx::MB_YESNO, qx::IDYES}, {qx::IDCANCEL, qx::MB_YESNOCANCEL, qx::IDCANCEL},
        {qx::IDYES, qx::MB_OK, qx::IDOK},  {qx::IDCANCEL, qx::MB_RETRYCANCEL, qx::IDCANCEL},
    };
    for (const row& r : rows) {
        qx::setMessageBoxDefaultAnswer(r.answer);
        EXPECT_EQ(qx::messageBox(nullptr, u"t", u"c", r.style), r.expected) << r.answer << " " << r.style;
    }
    qx::setMessageBoxDefaultAnswer(0);
}

TEST(System, MessageBoxHandler) {
    qx::setMessageBoxDefaultAnswer(qx::IDYES);
    EXPECT_EQ(qx::messageBox(qx::mainHWND(), u"text", u"caption", qx::MB_YESNO), qx::IDYES);
    qx::setMessageBoxDefaultAnswer(0);
    qx::messageBoxHandler old = qx::setMessageBoxHandler(&answerNo);
    EXPECT_EQ(qx::messageBox(nullptr, u"t", u"c", qx::MB_YESNO), qx::IDNO);
    EXPECT_EQ(qx::setMessageBoxHandler(old), &answerNo);
    EXPECT_EQ(qx::messageBox(nullptr, u"t", u"c", qx::MB_OK), qx::IDOK);
}

} // namespace
