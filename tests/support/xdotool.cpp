#include "support/xdotool.h"

#include <cstdio>

namespace test {

std::string Xdotool(const std::string& display, const std::string& arguments) {
    std::string command = "DISPLAY=" + display + " xdotool " + arguments + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

}  // namespace test
