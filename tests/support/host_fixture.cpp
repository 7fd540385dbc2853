/*
 * Points drive C: at a temporary tree through host settings, and builds real file services from
 * them.
 */
#include "support/host_fixture.h"

namespace zandrel::testing {

HostSettings settings_for(const TempTree& tree, const std::string& directory) {
  HostSettings settings;
  settings.set("ZANDREL_DRIVE_C", tree.path());
  // An empty name leaves the path unjoined.
  settings.working_directory = directory.empty() ? tree.path() : tree / directory;
  return settings;
}

std::unique_ptr<FileServices> real_files_for(const TempTree& tree, const std::string& directory) {
  return make_real_files(settings_for(tree, directory));
}

}  // namespace zandrel::testing
