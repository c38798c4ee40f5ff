#pragma once
// The DOS services the game uses (interrupt 21h): interrupt vectors, files,
// console output and the end of the process.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

using InterruptHandler = void (*)();

constexpr size_t kDosNameBytes = 64;      // a file name as opened, cut to fit, with its terminator
constexpr size_t kDosFailureBytes = 256;  // the line saying why, cut to fit, with its terminator

// Plain bytes only, no heap: the DOS state is part of the machine's save state.
struct DosState {
    std::array<int, 8> handles{-1, -1, -1, -1, -1, -1, -1, -1};  // DOS handle -> host descriptor
    std::array<std::array<char, kDosNameBytes>, 8> names{};      // DOS handle -> the name it was opened by
    bool consoleOnScreen = false;                      // after the first mode set, console text goes to the screen
    std::array<char, kDosFailureBytes> lastFailure{};  // why the last open or read failed, for the player's terminal
};

namespace dos {

InterruptHandler GetVector(uint8_t number);                // AH = 35h
void SetVector(uint8_t number, InterruptHandler handler);  // AH = 25h

// AH = 3Dh, opened for reading only. Returns a handle, or -1 when the file
// cannot be opened.
int OpenFile(std::string_view name);
// AH = 42h to the end: the file's size, or -1.
long FileSize(int handle);
// AH = 4Eh: the size a directory search gives for a regular file, without opening it;
// -1 when the search finds none.
long FindFileSize(std::string_view name);
// AH = 3Fh: bytes read, or -1 on an error.
long ReadFile(int handle, uint8_t* buffer, long count);
// AH = 3Eh.
bool CloseFile(int handle);
// AH = 59h: why the last open or read failed, in words for the player's terminal.
std::string_view LastFailure();
// AH = 40h on standard output: code page 437 bytes.
void WriteConsole(std::string_view cp437);
// AH = 40h on standard error: the player's terminal, never the screen.
void WriteStandardError(std::string_view text);
// AH = 4Ch.
[[noreturn]] void Exit(int code);

}  // namespace dos
}  // namespace pc
