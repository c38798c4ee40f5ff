#pragma once
// The game's thin layer over the VGA: video mode, palette, border, retrace
// waits and the CRT controller's cell height.
#include <cstdint>

#include "data/files.h"

constexpr uint8_t kBorderColour = 254;

// What the DAC shows (or is about to), and the copy taken once after loading.
extern uint8_t WorkingPalette[kPaletteBytes];
extern uint8_t SavedPalette[kPaletteBytes];

// Mode 13h video memory: pixel (x, y) at y * 320 + x.
uint8_t* Screen();

void SetVideoMode(uint8_t mode);
void LoadPaletteToDac();
void SetPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void SetBorderColour(uint8_t colour);
void WaitRetrace();
void WaitRetraceStart();
void WaitRetraceEnd();
void SavePalette();
void RestorePalette();
void SetCellHeight(uint8_t value);
