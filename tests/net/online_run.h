#pragma once
// Online games played by real airbrawl processes on 127.0.0.1: each side in its
// own directory with its own script, started and watched while it runs.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace online_test {

// One running airbrawl; its standard error goes to stderr.txt in its directory.
class Side {
public:
    // Headless unless `environment` names a DISPLAY for its window.
    Side(const std::string& name, const std::vector<std::string>& script, const std::vector<std::string>& arguments,
         const std::vector<std::string>& environment = {});
    // Waits for the process to end, at most `timeout`; -1 when it had to be killed.
    int Wait(std::chrono::seconds timeout = std::chrono::seconds(120));
    void Kill();
    void Signal(int signal);
    // What it printed on standard output so far.
    std::string Out() const;
    std::string Err() const;
    // Polls stderr until `text` appears; false after `timeout`.
    bool WaitForText(const std::string& text, std::chrono::milliseconds timeout) const;
    // The port a hosting side says it waits on.
    int HostPort() const;
    // The input delay the side says it plays with.
    int Delay() const;
    const std::filesystem::path& directory() const { return directory_; }

private:
    std::filesystem::path directory_;
    test::ChildProcess child_;  // killed with the side
};

std::vector<std::string> Arguments(std::vector<std::string> online);

// The script lines of `lines` that give input, moved `delay` frames on; captures stay where they are.
std::vector<std::string> ShiftInput(const std::vector<std::string>& lines, int delay);

// Hosting through a room server: the code, as the host prints it; "" when none came in 20 s.
std::string RoomCode(const Side& host);

// Every capture file a side wrote, by name.
std::vector<std::string> CaptureNames(const std::filesystem::path& directory);

}  // namespace online_test
