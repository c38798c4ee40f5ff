/*
 * Two constant tables and the functions that hand them out as spans: one gives the address and
 * size of each block of state to keep, the other names the data left out and says why. The sizes
 * come from sizeof on the objects themselves, so a struct that gains a field is covered with no
 * edit here. The palettes must stay arrays for that to hold, since sizeof a pointer would cover
 * only the pointer.
 */
#include "shell/saved_state.h"

#include "data/files.h"
#include "duel/state.h"
#include "input/state.h"
#include "music/state.h"
#include "screen/vga_services.h"
#include "shell/program.h"

namespace {

// Each subsystem's one struct, and the palettes. The rule that makes a byte copy enough: none of
// them owns heap memory (pointers only to the program's own constants).
const pc::StateRegion kSavedState[] = {
    {"Duel", &Duel, sizeof Duel},
    {"Input", &Input, sizeof Input},
    {"Shell", &Shell, sizeof Shell},
    {"Music", &Music, sizeof Music},
    {"WorkingPalette", WorkingPalette, sizeof WorkingPalette},
    {"SavedPalette", SavedPalette, sizeof SavedPalette},
};

constexpr const char* kLoadedAtStart = "loaded before the first retrace start, never written again";
constexpr const char* kMadeBeforeRun = "made before the program runs, never written again";
// Playing, Source and ModulesWarned carry this reason while the Music struct is in kSavedState, so
// the music's data is split between the two tables.
constexpr const char* kLiveMusic =
    "the music that plays: changed only by calls of frames played live, never by frames simulated again";
constexpr const char* kRunning = "which machine and stack run: set once for the whole run";

// Symbols are matched as text, so renaming a variable or moving it to another namespace means
// changing its entry too.
const UnsavedData kUnsaved[] = {
    {"SpriteSheet", kLoadedAtStart},
    {"PanelAndTitleImages", kLoadedAtStart},
    {"Font", kLoadedAtStart},
    {"BattlefieldSet", kLoadedAtStart},
    {"kDeviceOutputs", "a constant table"},
    {"(anonymous namespace)::IntroLines", kMadeBeforeRun},
    {"(anonymous namespace)::MenuLines", kMadeBeforeRun},
    {"(anonymous namespace)::Playing", kLiveMusic},
    {"(anonymous namespace)::Source", kLiveMusic},
    {"(anonymous namespace)::ModulesWarned", kLiveMusic},
    {"pc::(anonymous namespace)::current", kRunning},
    {"pc::(anonymous namespace)::FiberExists", kRunning},
    {"pc::(anonymous namespace)::ProgramStack", "saved by the driver: the used top, beside the machine"},
    {"pc::(anonymous namespace)::FiberUnwind", "saved by the driver in the browser: the unwound calls"},
    {"pc::(anonymous namespace)::DriverUnwind", "the driver's own, in the browser"},
    {"pc::(anonymous namespace)::EnteringFiber", kRunning},
    {"pc::(anonymous namespace)::Scrubbing", "whether the run's states may leave it: set once for the whole run"},
};

}  // namespace

// The span refers to the static table, whose entries point at the live globals: a reader gets
// their bytes at that moment, not a snapshot.
std::span<const pc::StateRegion> SavedProgramState() { return kSavedState; }

std::span<const UnsavedData> UnsavedProgramData() { return kUnsaved; }
