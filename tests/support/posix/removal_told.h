// What a dry run says of DIRFILE on the file system a test's tree is on.
#pragma once

#include <string>

#include "support/temp_tree.h"

namespace zandrel::testing {

// Whether the file system holding `directory` says whether an entry there
// can be removed: it tells the append-only and immutable attributes (ext4,
// tmpfs and btrfs do; FUSE and exFAT do not), which statx shows in its
// attributes mask, as the program reads it.
bool removal_told(const std::string& directory);

// The line a dry run in the tree's top directory writes on standard error
// for `dirfile`, its DIRFILE by its DOS name, where the file system cannot
// say whether DIRFILE can be removed; empty where it can say.
std::string dirfile_removal_untold(const TempTree& tree,
                                   const std::string& dirfile = "C:\\DIRFILE");

}  // namespace zandrel::testing
