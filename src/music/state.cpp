/*
 * Defines the one Music object that the music code shares.
 */
#include "music/state.h"

MusicState Music;
