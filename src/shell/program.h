#pragma once
// The program: start-up, the main menu loop on the function keys, shutdown.
#include <cstdint>
#include <string>

extern uint8_t BattlefieldNumber;    // 0..49, shown as 1..50
extern std::string BattlefieldText;  // the menu's battlefield field
extern std::string ModuleFileName;
extern uint16_t ModuleStartStatus;

// The program's entry: returns only through the DOS exit.
void RunProgram();
// One pass of the main menu loop; true when the loop should end.
bool MainMenuPass();
void WaitForKeyRelease(uint8_t scanCode);
// The scheme after `scheme`, skipping the one the other player has.
uint8_t NextControlScheme(uint8_t scheme, uint8_t otherScheme);
void StartMusic(const char* fileName);
