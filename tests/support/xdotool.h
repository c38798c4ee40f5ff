#pragma once
// xdotool on a test's own X display: what it prints, empty when it failed.
#include <string>
#include <vector>

namespace test {

// `arguments` as xdotool's own words: {"key", "--window", "123", "F12"}.
std::string Xdotool(const std::string& display, const std::vector<std::string>& arguments);

}  // namespace test
