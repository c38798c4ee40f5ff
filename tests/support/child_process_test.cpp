// The tests' one way to run a program beside them, with /bin/sh as the program:
// how it ended, what reached it, a limit that kills it, and nothing left behind.
#include "support/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/run_airbrawl.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives each test a directory of its own, emptied before and removed after. The process id and
// test name in its path keep test processes that run side by side apart.
class Child : public ::testing::Test {
protected:
    void SetUp() override {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        directory = fs::temp_directory_path() / ("airbrawl-child-" + std::to_string(getpid()) + "-" + test);
        fs::remove_all(directory);
        fs::create_directories(directory / "inside");
    }
    void TearDown() override { fs::remove_all(directory); }
    fs::path directory;
};

TEST_F(Child, EndsAsTheProgramEndedWithWhatWasGivenReachingIt) {
    ::setenv("AIRBRAWL_CHILD_INHERITED", "from the test", 1);
    ::setenv("AIRBRAWL_CHILD_REPLACED", "the test's", 1);
    // The signal case has the shell kill itself, so "after" is never printed and the code stays
    // -1. The listing in the directory case already shows err.txt and out.txt, since both are
    // opened before the shell starts. The variables case covers one inherited, one new, and one
    // replaced by the later of two given values.
    struct Case {
        const char* what;
        std::string script;
        std::vector<std::string> environment;
        const char* in;  // the folder of the test's directory it runs in
        int code, signal;
        std::string out, err;
    } cases[] = {
        {"an exit code", "echo said; echo complained >&2; exit 7", {}, "", 7, 0, "said\n", "complained\n"},
        {"a signal", "echo before; kill -TERM $$; echo after", {}, "", -1, SIGTERM, "before\n", ""},
        {"its directory", "pwd; ls", {}, "inside", 0, 0, (directory / "inside").string() + "\nerr.txt\nout.txt\n", ""},
        // As the program was given them: a shell's own variables would hide a name given twice.
        {"the variables",
         "tr '\\0' '\\n' </proc/$$/environ | grep AIRBRAWL_CHILD_ | sort",
         {"AIRBRAWL_CHILD_NEW=new", "AIRBRAWL_CHILD_REPLACED=first", "AIRBRAWL_CHILD_REPLACED=given"},
         "",
         0,
         0,
         "AIRBRAWL_CHILD_INHERITED=from the test\nAIRBRAWL_CHILD_NEW=new\nAIRBRAWL_CHILD_REPLACED=given\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty `in` names the test's directory itself. Cases that share it don't see each
        // other's output, because the files are truncated at each start.
        fs::path where = directory / c.in;
        // The files are opened in the child's directory.
        test::ChildProcess child(
            {"/bin/sh", "-c", c.script},
            {.environment = c.environment, .directory = where, .out = "out.txt", .err = "err.txt"});
        ASSERT_TRUE(child.started()) << child.startError();
        test::ExitStatus status = child.Wait();
        EXPECT_EQ(status.code, c.code);
        EXPECT_EQ(status.signal, c.signal);
        EXPECT_FALSE(child.running());
        EXPECT_EQ(test::ReadText(where / "out.txt"), c.out);
        EXPECT_EQ(test::ReadText(where / "err.txt"), c.err);
        // The child is already reaped, so this must answer from the kept end; asking the system
        // again would find no such child.
        std::optional<test::ExitStatus> again = child.Wait(0ms);
        ASSERT_TRUE(again.has_value()) << "waited for once more";
        EXPECT_EQ(again->signal, c.signal) << "the same end";
    }
    ::unsetenv("AIRBRAWL_CHILD_INHERITED");
    ::unsetenv("AIRBRAWL_CHILD_REPLACED");
}

TEST_F(Child, ALimitPassedLeavesItRunningUntilKilled) {
    // exec makes sleep take over the shell's process, so the kill reaches sleep itself; otherwise
    // only the shell would die and sleep would run on.
    test::ChildProcess child({"/bin/sh", "-c", "exec sleep 30"});
    ASSERT_TRUE(child.started()) << child.startError();
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(child.Wait(300ms).has_value());
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 300ms);
    // Well under the 30 seconds of the sleep, so a Wait that ignored its limit and stayed until
    // the child ended would fail here.
    EXPECT_LT(waited, 20s) << "the limit was not kept";
    EXPECT_TRUE(child.running());
    test::ExitStatus killed = child.Kill();
    EXPECT_EQ(killed.code, -1);
    EXPECT_EQ(killed.signal, SIGKILL);
    EXPECT_FALSE(child.running());
}

// Gone means reaped as well: a zombie would still take signals.
TEST_F(Child, NeitherDestroyedNorReplacedLeavesAChildBehind) {
    // The shell writes its own id and then becomes sleep under the same id, so the file names the
    // process that is left running. Waiting for text in the file makes sure `gone` has a number to
    // read; a child that failed to start ends the loop at once.
    auto started = [&](const std::string& name) {
        test::ChildProcess child({"/bin/sh", "-c", "echo $$ >" + name + "; exec sleep 30"}, {.directory = directory});
        EXPECT_TRUE(child.started()) << child.startError();
        while (child.running() && test::ReadText(directory / name).empty()) std::this_thread::sleep_for(5ms);
        return child;
    };
    // Signal 0 delivers nothing and only asks whether the id exists; ESRCH is the answer that it
    // does not.
    auto gone = [&](const std::string& name) {
        pid_t pid = std::stoi(test::ReadText(directory / name));
        return ::kill(pid, 0) != 0 && errno == ESRCH;
    };
    {
        test::ChildProcess child = started("destroyed.txt");
        // Shows that `gone` can say no, without which the check after the block would prove
        // little.
        EXPECT_FALSE(gone("destroyed.txt"));
    }
    EXPECT_TRUE(gone("destroyed.txt"));
    test::ChildProcess child = started("replaced.txt");
    // The assignment has to kill and reap the sleeping child before it takes over the new one; the
    // exit code 3 below shows that the new one arrived intact.
    child = test::ChildProcess({"/bin/sh", "-c", "exit 3"});
    EXPECT_TRUE(gone("replaced.txt"));
    EXPECT_EQ(child.Wait().code, 3);
}

TEST_F(Child, AProgramThatCannotBeStartedSaysWhy) {
    // One case for each step that can fail in the child, and one with no arguments, which is
    // refused before any fork. `why` need only be part of the message: the first case spells it
    // out in full, with program, step and system error.
    struct Case {
        std::vector<std::string> arguments;
        test::ChildOptions options;
        std::string why;
    } cases[] = {
        {{"airbrawl-no-such-program"}, {}, "airbrawl-no-such-program: cannot run it (No such file or directory)"},
        {{"/bin/sh", "-c", "exit 0"}, {.directory = directory / "missing"}, "cannot enter its directory"},
        {{"/bin/sh", "-c", "exit 0"}, {.out = directory / "missing" / "out.txt"}, "cannot open its output"},
        {{"/bin/sh", "-c", "exit 0"}, {.err = directory / "missing" / "err.txt"}, "cannot open its error output"},
        {{}, {}, "no program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        test::ChildProcess child(c.arguments, c.options);
        EXPECT_FALSE(child.started());
        EXPECT_FALSE(child.running());
        EXPECT_NE(child.startError().find(c.why), std::string::npos) << child.startError();
        // The failed child itself exited with 127; -1 shows that this was not taken for a
        // program's exit code.
        EXPECT_EQ(child.Wait().code, -1);
    }
}

}  // namespace
