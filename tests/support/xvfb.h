#pragma once
// A private X server for the real-window tests: Xvfb picks a free display
// itself, and the server is taken down with the object.
#include <string>
#include <vector>

#include "support/child_process.h"

namespace test {

// "--renderer NAME" when AIRBRAWL_TEST_RENDERER names the presenter path the
// window tests run with (ctest runs each of them once with each path).
std::vector<std::string> RendererArguments();

class Xvfb {
public:
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":N", or empty when no server would start.
    const std::string& display() const { return display_; }
    static bool Installed();

private:
    bool Start();
    void Stop();
    ChildProcess server_;
    std::string display_;
};

}  // namespace test
