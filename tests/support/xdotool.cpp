/*
 * Runs xdotool as a child process with its output sent to a temporary file, then returns that
 * file's text.
 */
#include "support/xdotool.h"

#include <unistd.h>

#include <filesystem>

#include "support/child_process.h"
#include "support/run_airbrawl.h"

namespace test {

std::string Xdotool(const std::string& display, const std::vector<std::string>& arguments) {
    static int counter = 0;
    // Process id and counter together keep parallel test programs and successive calls from
    // sharing a file.
    std::filesystem::path out = std::filesystem::temp_directory_path() /
                                ("airbrawl-xdotool-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::vector<std::string> command = {"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildProcess xdotool(command, {.environment = {"DISPLAY=" + display}, .out = out, .err = "/dev/null"});
    xdotool.Wait();
    std::string printed = xdotool.started() ? ReadText(out) : "";
    // With an error code, remove reports a failure instead of throwing.
    std::error_code ignored;
    std::filesystem::remove(out, ignored);
    return printed;
}

}  // namespace test
