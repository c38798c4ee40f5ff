/*
 * Runs airbrawl as a child process in a directory of its own and learns how it fares from the text
 * it writes. A Side writes its script, starts the program, and then reads stdout.txt and
 * stderr.txt again and again, picking port, input delay and room code out of them. The free
 * functions build arguments, move scripted input by the delay and list the captures a run left
 * behind.
 */
#include "net/online_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "support/run_airbrawl.h"

namespace online_test {

namespace {

std::filesystem::path FreshDirectory(const std::string& name) {
    // The counter tells apart the directories made by this process, and the process id those of
    // others. What an earlier process with the same id left behind is removed first.
    static int counter = 0;
    auto base = std::filesystem::temp_directory_path() /
                ("airbrawl-online-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + name);
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    return base;
}

int NumberAfter(const std::string& text, const std::string& marker) {
    size_t at = text.find(marker);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + marker.size());
}

}  // namespace

Side::Side(const std::string& name, const std::vector<std::string>& script, const std::vector<std::string>& arguments,
           const std::vector<std::string>& environment)
    : directory_(FreshDirectory(name)) {
    {
        // The stream closes at the end of this block, so the script is complete on disk before the
        // child starts.
        std::ofstream out(directory_ / "script.txt");
        for (const std::string& line : script) out << line << '\n';
    }
    bool windowed = std::any_of(environment.begin(), environment.end(),
                                [](const std::string& e) { return e.rfind("DISPLAY=", 0) == 0; });
    std::vector<std::string> args = {AIRBRAWL_BINARY, "--script", "script.txt"};
    if (!windowed) args.insert(args.begin() + 1, "--headless");
    args.insert(args.end(), arguments.begin(), arguments.end());
    child_ = test::ChildProcess(
        args, {.environment = environment, .directory = directory_, .out = "stdout.txt", .err = "stderr.txt"});
    EXPECT_TRUE(child_.started()) << "cannot start " << AIRBRAWL_BINARY << ": " << child_.startError();
}

void Side::Kill() { child_.Kill(); }

void Side::Signal(int signal) { child_.Signal(signal); }

int Side::Wait(std::chrono::seconds timeout) {
    std::optional<test::ExitStatus> status = child_.Wait(timeout);
    // A child that outlasts the timeout is killed and reported as -1, so it does not run on behind
    // the test.
    if (!status) Kill();
    return status ? status->code : -1;
}

std::string Side::Err() const { return test::ReadText(directory_ / "stderr.txt"); }

std::string Side::Out() const { return test::ReadText(directory_ / "stdout.txt"); }

bool Side::WaitForText(const std::string& text, std::chrono::milliseconds timeout) const {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (Err().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

int Side::HostPort() const {
    if (!WaitForText("hosting on port ", std::chrono::seconds(20))) return -1;
    return NumberAfter(Err(), "hosting on port ");
}

// Looks once and does not wait: the result is -1 until the line has been written.
int Side::Delay() const { return NumberAfter(Err(), "input delay "); }

std::vector<std::string> Arguments(std::vector<std::string> online) {
    std::vector<std::string> args = {"--data", AIRBRAWL_DATA_DIR, "--max-frames", "20000"};
    args.insert(args.end(), online.begin(), online.end());
    return args;
}

std::vector<std::string> ShiftInput(const std::vector<std::string>& lines, int delay) {
    std::vector<std::string> shifted;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        uint64_t frame = 0;
        std::string verb;
        in >> frame >> verb;
        // With delay 3, "10 down a" becomes "13 down a", while "10 capture x" keeps its frame: a
        // capture is taken at the frame it names, and input enters later than it is offered.
        bool input = verb != "capture" && verb != "screenshot";
        // Copies everything from the first space on unchanged. A line without a space makes substr
        // throw.
        std::string rest = line.substr(line.find(' '));
        shifted.push_back(std::to_string(frame + (input ? delay : 0)) + rest);
    }
    return shifted;
}

std::string RoomCode(const Side& host) {
    using namespace std::chrono_literals;
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
        std::string out = host.Out();
        size_t at = out.find("room ");
        // The marker has 5 characters and the code 6, so a newline 11 after the match means the
        // line is whole. One still being written is read again 5 ms later.
        if (at != std::string::npos && out.find('\n', at) == at + 11) return out.substr(at + 5, 6);
        std::this_thread::sleep_for(5ms);
    }
    return "";
}

std::vector<std::string> CaptureNames(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.path().extension() == ".png" || entry.path().extension() == ".txt") {
            if (entry.path().filename() != "script.txt" && entry.path().filename() != "stderr.txt" &&
                entry.path().filename() != "stdout.txt" && entry.path().filename() != "recording.txt") {
                names.push_back(entry.path().filename().string());
            }
        }
    }
    // Directory iteration has no fixed order; sorting lets the lists of two runs be compared.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace online_test
