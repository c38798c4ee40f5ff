#pragma once
// The program: start-up, the main menu loop on the function keys, shutdown.
#include <cstdint>
#include <string>

#include "input/controls.h"

// What the shell keeps across duels.
struct ShellState {
    uint8_t BattlefieldNumber;    // 0..49, shown as 1..50
    std::string BattlefieldText;  // the menu's battlefield field
    std::string ModuleFileName;   // the module last started
    uint16_t ModuleStartStatus;   // what the player said to that start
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
