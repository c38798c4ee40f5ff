#pragma once
// The one reader of the hosts' line-by-line files (the script, the test
// joystick file): words between blanks, and whole numbers written in full.
#include <charconv>
#include <string_view>
#include <vector>

namespace host {

// The words of `line` between blanks (space, tab, carriage return).
inline std::vector<std::string_view> Words(std::string_view line) {
    constexpr std::string_view kBlanks = " \t\r";
    std::vector<std::string_view> words;
    size_t i = line.find_first_not_of(kBlanks);
    while (i != std::string_view::npos) {
        size_t end = line.find_first_of(kBlanks, i);
        words.push_back(line.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
        i = end == std::string_view::npos ? end : line.find_first_not_of(kBlanks, end);
    }
    return words;
}

// A decimal number that is the whole of `text` and fits `T`; false otherwise.
template <typename T>
bool ParseNumber(std::string_view text, T& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace host
