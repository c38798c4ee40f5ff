#pragma once
// The program: start-up, the main menu loop on the function keys, shutdown.
#include <cstdint>

#include "input/controls.h"

// What the shell keeps across duels: plain bytes, as it is part of the save state.
struct ShellState {
    uint8_t BattlefieldNumber;   // 0..49, shown as 1..50
    char BattlefieldText[3];     // the menu's battlefield field: two characters and a terminator
    const char* ModuleFileName;  // the module last started (one of the program's own names)
    uint16_t ModuleStartStatus;  // what the player said to that start
};
extern ShellState Shell;

// The program's entry: returns only through the DOS exit.
void RunProgram();
// One pass of the main menu loop; true when the loop should end.
bool MainMenuPass();
void WaitForKeyRelease(uint8_t scanCode);
// The scheme after `scheme`, skipping the one the other player has.
ControlScheme NextControlScheme(ControlScheme scheme, ControlScheme otherScheme);
void StartMusic(const char* fileName);
