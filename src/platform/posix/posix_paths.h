// What the POSIX host finds at its paths: "/" is the host's own drive C:,
// a path is resolved by the system (realpath), and names are told apart by
// every byte, in the environment as in the file system.
#pragma once

#include "platform/host_paths.h"

namespace zandrel {

class PosixPaths final : public HostPaths {
 public:
  NameCase environment_names() const override { return NameCase::exact; }
  std::array<std::optional<std::string>, 26> own_drives() const override;
  bool is_absolute(const std::string& path) const override;
  FoundPath find(const std::string& path) override;
  std::optional<PathBelow> below(const std::string& root, const std::string& path) const override;
  std::string shown(const std::string& path) const override { return path; }
};

}  // namespace zandrel
