// What a dry run says of DIRFILE on the file system a test's tree is on.
#pragma once

#include <string>

#include "support/host_abilities.h"
#include "support/temp_tree.h"

namespace zandrel::testing {

// The line a dry run in the tree's top directory writes on standard error
// for `dirfile`, its DIRFILE by its DOS name, where the file system cannot
// say whether DIRFILE can be removed; empty where it can say.
std::string dirfile_removal_untold(const TempTree& tree,
                                   const std::string& dirfile = "C:\\DIRFILE");

}  // namespace zandrel::testing
