// A window keeps a replay of each run in $XDG_DATA_HOME: every program a test starts, by any means,
// inherits this one under the build's test output, so that none writes into the home of whoever
// runs the tests. A test that wants another gives its child its own.
#include <cstdlib>

namespace {

const bool kDataHomeSet = setenv("XDG_DATA_HOME", AIRBRAWL_TEST_OUTPUT_DIR "/data-home", 1) == 0;

}  // namespace
