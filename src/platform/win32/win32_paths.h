// What the Windows host finds at its paths: its own drive letters, each
// the root of itself, paths resolved through the handle of what they name
// (links and junctions followed), and names compared as Windows compares
// them, without regard to case, in the environment as in the file system.
// Paths pass as UTF-8; a directory found is given in the long form
// ("\\?\D:\fido"), the spelling the walk joins names to.
#pragma once

#include "platform/host_paths.h"

namespace zandrel {

class Win32Paths final : public HostPaths {
 public:
  NameCase environment_names() const override { return NameCase::blind; }
  std::array<std::optional<std::string>, 26> own_drives() const override;
  bool is_absolute(const std::string& path) const override;
  FoundPath find(const std::string& path) override;
  // The names below are given in the OEM code page; a name it cannot hold
  // makes the spelling Spelling::none.
  std::optional<PathBelow> below(const std::string& root, const std::string& path) const override;
  std::string shown(const std::string& path) const override;
};

}  // namespace zandrel
