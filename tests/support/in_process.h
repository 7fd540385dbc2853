// Whole runs inside the test process, over a host a test can watch: the
// report and the diagnostics captured, a keyboard that nobody presses.
#pragma once

#include <functional>
#include <string>

#include "base/run_mode.h"
#include "dos/file_services.h"
#include "support/temp_tree.h"

namespace zandrel::testing {

struct InProcessOutcome {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
  bool watch_left = false;  // the keyboard watch was still installed at the end
};

InProcessOutcome run_over(FileServices& files, RunMode mode = RunMode::flag);

// A run over the real host on `tree` as C:, working in `directory` below
// it, that a neighbour interrupts: `neighbour` is called once, just before
// the first host call whose record ("open C:\work\DIRFILE") begins with
// `moment`. The test fails when the run never gets there.
InProcessOutcome run_with_neighbour(const TempTree& tree, const std::string& directory,
                                    const std::string& moment,
                                    const std::function<void()>& neighbour);

}  // namespace zandrel::testing
