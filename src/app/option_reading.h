#pragma once
// The run's options as they settle: the settings file first, then the command
// line over it; a bad option ends the program with exit 2 before anything runs.
#include <string>

#include "app/options.h"

// The options of the settings file (unless --no-config) under those of the command line; the file's
// faults are warnings on stderr, the command line's end the program.
Options ReadOptions(int argc, char** argv);

// A fault of the command line: the reason and the way to the list of options, then exit 2.
[[noreturn]] void BadUsage(const std::string& why);
