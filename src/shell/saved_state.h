#pragma once
// Everything the program holds outside the machine, in one place: the state a save state
// keeps, and the data it leaves alone with the reason. tests/house checks the two lists
// against every data symbol of airbrawl-core, so a new global cannot be forgotten.
#include <span>

#include "pc/driver.h"

// Kept by every save state, byte for byte.
std::span<const pc::StateRegion> SavedProgramState();

// Data a save state leaves alone: its symbol as `nm -C` names it, and why.
struct UnsavedData {
    const char* symbol;
    const char* why;
};
std::span<const UnsavedData> UnsavedProgramData();
