// The real host over a temporary tree mapped as drive C:, working directory
// at its root, and the pieces a step needs to run in the test process.
#pragma once

#include <memory>
#include <string>

#include "base/error_numbers.h"
#include "machine.h"
#include "support/temp_tree.h"

namespace zandrel::testing {

// The host settings for `tree` as C:, working in `directory` below it.
HostSettings settings_for(const TempTree& tree, const std::string& directory = "");
// The real file services of this platform over `tree` as C:.
std::unique_ptr<FileServices> real_files_for(const TempTree& tree, const std::string& directory = "");

// Runs `step` and gives the error number it raised, or 0.
template <class Step>
int raised_by(Step&& step) {
  try {
    step();
  } catch (const RunError& error) {
    return static_cast<int>(error.number());
  }
  return 0;
}

}  // namespace zandrel::testing
