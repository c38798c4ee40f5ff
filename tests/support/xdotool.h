#pragma once
// xdotool on a test's own X display: what it prints, empty when it failed.
#include <string>

namespace test {

std::string Xdotool(const std::string& display, const std::string& arguments);

}  // namespace test
