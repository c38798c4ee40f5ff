#pragma once
// The end of every frame: each destroyed chopper explodes, respawns and scores for the other player.
void ResolveHits();
