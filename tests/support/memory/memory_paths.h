// What the memory host finds at the paths of its tree, for the drive
// settings: like the POSIX host's, "/" is its own drive C:, links are
// resolved as realpath resolves them, and names are told apart by every
// byte.
#pragma once

#include "platform/host_paths.h"
#include "support/memory/memory_file_system.h"

namespace zandrel {

class MemoryPaths final : public HostPaths {
 public:
  explicit MemoryPaths(const MemoryFileSystem& tree) : tree_(tree) {}

  NameCase environment_names() const override { return NameCase::exact; }
  std::array<std::optional<std::string>, 26> own_drives() const override;
  bool is_absolute(const std::string& path) const override;
  FoundPath find(const std::string& path) override { return tree_.found_at(path); }
  std::optional<PathBelow> below(const std::string& root, const std::string& path) const override;
  std::string shown(const std::string& path) const override { return path; }

 private:
  const MemoryFileSystem& tree_;
};

}  // namespace zandrel
