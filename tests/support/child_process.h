#pragma once
// A program the tests run beside them: started with its arguments, its own
// variables, directory and output files, waited for with a limit, killed. The
// object never leaves the child running or unreaped.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test {

// How a child ended.
struct ExitStatus {
    int code = -1;   // its exit code; -1 when a signal ended it
    int signal = 0;  // the signal that ended it; 0 when it exited
};

struct ChildOptions {
    std::vector<std::string> environment = {};  // NAME=VALUE, over the test's own variables
    std::filesystem::path directory = {};       // where it runs; empty: the test's own
    std::filesystem::path out = {}, err = {};   // standard output and error, made afresh; empty: the test's own
};

class ChildProcess {
public:
    ChildProcess() = default;
    // Starts arguments[0] (searched in PATH when it has no slash); started() tells whether it could be.
    // `out` and `err` are opened in the child's directory.
    explicit ChildProcess(const std::vector<std::string>& arguments, const ChildOptions& options = {});
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Whether the program was started; when not, startError() says why.
    bool started() const { return started_; }
    const std::string& startError() const { return startError_; }
    // Started and not yet waited for.
    bool running() const { return pid_ > 0; }
    // Its process id while it runs (for /proc); -1 after.
    pid_t pid() const { return pid_; }

    // How it ended, once it has within `limit` (zero only looks); nullopt while it still runs.
    std::optional<ExitStatus> Wait(std::chrono::milliseconds limit);
    // How it ended, however long that takes.
    ExitStatus Wait();
    // Sends `signal`, when it still runs.
    void Signal(int signal);
    // SIGKILL, and how it ended (killed, or exited just before).
    ExitStatus Kill();

private:
    ExitStatus Reaped(int status);
    pid_t pid_ = -1;
    bool started_ = false;
    std::string startError_;
    std::optional<ExitStatus> ended_;
};

}  // namespace test
