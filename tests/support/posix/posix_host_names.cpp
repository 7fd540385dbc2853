/*
 * Answers for a POSIX host what the tests ask about the system under them, and clears a test's
 * tree even where permissions were taken away.
 */
#include "support/host_names.h"

namespace zandrel::testing {

std::filesystem::path host_entry(const std::string& root, std::string_view relative) {
  return std::filesystem::path(root) / relative;
}

bool console_reads_a_code_page() { return false; }

std::string typed_as_shown(std::string_view utf8) { return std::string(utf8); }

bool link_targets_told() { return true; }

bool names_may_hold_control_bytes() { return true; }

void remove_tree(const std::string& root) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  // Read-only files and directories left by a test must not stop cleanup.
  for (auto it = fs::recursive_directory_iterator(root, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Done before the increment, which opens the directory to go down into it; `nofollow` keeps a
    // link's target from being changed.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add |
                                                          fs::perm_options::nofollow,
                    ignored);
  }
  fs::remove_all(root, ignored);
}

}  // namespace zandrel::testing
