#pragma once
// How a run that went as far as waiting ends: in a page, the fibers' swaps and
// online play's sleeps keep the runtime alive, so main's return would never reach it.

// The exit code, forced on a page's runtime; on a desktop it is main's to return.
int Ended(int code);
