#include "support/posix/removal_told.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>

namespace zandrel::testing {

// ext4, tmpfs and btrfs tell them, FUSE and exFAT do not: statx shows which
// in its attributes mask, as the program reads it.
bool removal_told(const std::string& directory) {
  struct statx st {};
  if (::statx(AT_FDCWD, directory.c_str(), 0, STATX_BASIC_STATS, &st) != 0) return false;
  constexpr std::uint64_t kKept = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
  return (st.stx_attributes_mask & kKept) == kKept;
}

std::string dirfile_removal_untold(const TempTree& tree, const std::string& dirfile) {
  if (removal_told(tree.path())) return {};
  return "zandrel: not foretold for " + dirfile +
         ": whether it can be removed, which the file system does not tell (it does not say "
         "whether the directory or the file is append-only or immutable); a run may still be "
         "refused there\n";
}

}  // namespace zandrel::testing
