#pragma once
// The script a run plays: --script read and checked against the run, --sound's
// answer typed into it, and the files of the run that must not be one another.
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "host/common/script.h"

// The script this run plays, or none; its `pad` lines are taken out into `padChanges`, for the
// window's virtual controllers. A script the run cannot play ends the program with exit 2.
std::optional<host::Script> ScriptOfRun(const Options& options, std::vector<host::ScriptEvent>& padChanges);

// The outputs, and the script being read, of which no two may be one file: empty when none are,
// else the clash named.
std::string FilesInEachOthersWay(const Options& options, const std::optional<host::Script>& script);
