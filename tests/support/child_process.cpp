/*
 * Starts a program with fork and exec, learns whether the exec worked, and collects how the
 * program ended. The constructor prepares arguments and variables, forks, and then blocks on a
 * pipe that either closes at the exec or brings a Failure from the child. From then on a positive
 * pid_ means a child not yet reaped; both forms of Wait reap it through Reaped, which clears pid_
 * and keeps the end in ended_ for later calls. The destructor and move assignment go through Kill,
 * so a child is ended and reaped before its id is dropped.
 */
#include "support/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace test {

namespace {

using namespace std::chrono_literals;

constexpr auto kPollInterval = 5ms;  // between looks at a child waited for with a limit

// What the child reports through the pipe when it cannot become the program.
struct Failure {
    int step = 0;  // an index into kSteps
    int error = 0;
};
// The order is tied to the step numbers the child passes to Fail: 0 for the directory, 1 and 2 for
// the outputs, 3 for the exec.
const char* const kSteps[] = {"cannot enter its directory", "cannot open its output", "cannot open its error output",
                              "cannot run it"};

// The test's variables with `given` over them (a later one of a name over an earlier), as execve takes them.
std::vector<std::string> Environment(const std::vector<std::string>& given) {
    // The name keeps its equals sign: PATH=/bin gives "PATH=". An entry without one gives an empty
    // name, since npos + 1 wraps to 0.
    auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
    std::vector<std::string> all;
    for (const std::string& entry : given) {
        std::erase_if(all, [&](const std::string& e) { return name(e) == name(entry); });
        all.push_back(entry);
    }
    for (char** e = environ; *e; e++) {
        std::string inherited(*e);
        // Inherited variables come second and only fill names not yet taken, so a given value
        // wins.
        if (std::none_of(all.begin(), all.end(), [&](const std::string& g) { return name(g) == name(inherited); })) {
            all.push_back(inherited);
        }
    }
    return all;
}

// The pointers lead into the strings' own buffers, so the strings must outlive them unchanged. The
// closing null is how exec finds the end.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// In the child after fork: only calls that are safe there.
[[noreturn]] void Fail(int pipe, int step) {
    // errno is copied first, before write can change it.
    Failure failure{step, errno};
    ssize_t written = write(pipe, &failure, sizeof failure);
    (void)written;
    // Not exit, which would run the parent's exit handlers and flush its buffered output a second
    // time from the copied process.
    _exit(127);
}

// A relative path opens in the child's directory because chdir came first. The opened descriptor
// closes at the exec, while the copy dup2 makes stays open for the program. open can return `fd`
// itself when that descriptor was closed in the parent.
void Redirect(const std::filesystem::path& path, int fd, int pipe, int step) {
    if (path.empty()) return;
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) Fail(pipe, step);
    // dup2 onto itself would keep close-on-exec.
    if (file == fd ? fcntl(fd, F_SETFD, 0) != 0 : dup2(file, fd) < 0) Fail(pipe, step);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const ChildOptions& options) {
    if (arguments.empty()) {
        startError_ = "no program";
        return;
    }
    // Built before the fork, because the child must not allocate: another thread may have held the
    // allocator's lock when it was copied.
    std::vector<std::string> args(arguments), env = Environment(options.environment);
    std::vector<char*> argv = Pointers(args), envp = Pointers(env);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        startError_ = std::string("no pipe: ") + std::strerror(errno);
        return;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) Fail(report[1], 0);
        Redirect(options.out, STDOUT_FILENO, report[1], 1);
        Redirect(options.err, STDERR_FILENO, report[1], 2);
        execvpe(argv[0], argv.data(), envp.data());
        Fail(report[1], 3);
    }
    // While the parent held this end too, the read below would never see the pipe close.
    close(report[1]);
    if (pid < 0) {
        startError_ = std::string("cannot fork: ") + std::strerror(errno);
        close(report[0]);
        return;
    }
    // The pipe closes at the exec; a report before that is a child that never became the program.
    Failure failure;
    ssize_t got;
    do {
        got = read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    pid_ = pid;
    // A whole Failure means no program ran. The child is reaped, and its 127 is dropped so that it
    // can't pass for the program's exit code.
    if (got == static_cast<ssize_t>(sizeof failure)) {
        Wait();
        ended_.reset();
        startError_ = arguments[0] + ": " + kSteps[failure.step] + " (" + std::strerror(failure.error) + ")";
        return;
    }
    started_ = true;
}

ChildProcess::~ChildProcess() { Kill(); }

// The members start from their defaults, so the Kill inside the assignment finds no child.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        Kill();
        pid_ = std::exchange(other.pid_, -1);
        started_ = std::exchange(other.started_, false);
        startError_ = std::move(other.startError_);
        ended_ = std::exchange(other.ended_, std::nullopt);
    }
    return *this;
}

// Once reaped, the id may be given to another process, so it is forgotten here before anyone can
// signal it.
ExitStatus ChildProcess::Reaped(int status) {
    pid_ = -1;
    ExitStatus ended;
    if (WIFEXITED(status)) ended.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
    ended_ = ended;
    return ended;
}

// Looks before checking the time, so a zero limit still collects a child that has ended. The last
// sleep is cut to what remains of the limit.
std::optional<ExitStatus> ChildProcess::Wait(std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) return Reaped(status);
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(
            std::min<std::chrono::nanoseconds>(kPollInterval, end - std::chrono::steady_clock::now()));
    }
    return ended_.value_or(ExitStatus{});
}

ExitStatus ChildProcess::Wait() {
    if (pid_ <= 0) return ended_.value_or(ExitStatus{});
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) {
            pid_ = -1;
            return ExitStatus{};
        }
    }
    return Reaped(status);
}

void ChildProcess::Signal(int signal) {
    // The check matters: kill with -1 would signal every process it may, and with 0 the tests' own
    // group.
    if (pid_ > 0) kill(pid_, signal);
}

// SIGKILL can't be caught or ignored, so the wait comes to an end. A child that had already exited
// keeps its own exit code.
ExitStatus ChildProcess::Kill() {
    Signal(SIGKILL);
    return Wait();
}

}  // namespace test
