// The host's real file services: drive letters mapped onto host directories
// by ZANDREL_DRIVE_<L>, names looked up case-blind, sharing taken from the
// locks of other processes.
#pragma once

#include <termios.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/directory_index.h"
#include "platform/drives.h"
#include "platform/host_factory.h"
#include "platform/host_files.h"

namespace zandrel {

class PosixHostFiles final : public HostFiles {
 public:
  explicit PosixHostFiles(const HostSettings& settings);
  ~PosixHostFiles() override;

  const DriveTable& drives() const { return drives_; }

  char current_drive() const override;
  std::optional<std::string> current_directory(char drive) const override;
  HostResult<HostHandle> open(const std::string& full_path, Access access,
                              OpenKind kind) override;
  HostResult<bool> is_character_device(HostHandle handle) override;
  HostResult<Done> set_raw_mode(HostHandle handle) override;
  HostResult<std::size_t> read(HostHandle handle,
                               std::span<char> buffer) override;
  HostResult<Done> seek(HostHandle handle, std::uint64_t offset) override;
  HostResult<std::size_t> write(HostHandle handle,
                                std::string_view bytes) override;
  HostResult<Done> close(HostHandle handle) override;
  std::string host_path(HostHandle handle) const override;
  std::string host_path(const std::string& full_path) override;
  HostResult<Done> remove(const std::string& full_path) override;
  HostResult<std::vector<DirEntry>> list_directory(
      const std::string& full_dir) override;
  HostResult<Done> replace_file(const std::string& full_path,
                                std::string_view content) override;
  HostResult<std::uint64_t> free_bytes(char drive) override;

 private:
  struct OpenFile {
    int fd = -1;
    Access access = Access::read;
    std::string host_path;
    std::uint64_t position = 0;
    std::optional<termios> saved_terminal;
  };

  // Where a full path lands on the host.
  struct Location {
    std::string directory;  // host directory holding the entry
    std::string name;       // the entry's host name, or the name as given
    bool found = false;     // the entry exists (as far as the lookup knows)
    std::string path() const;
  };

  enum class Lookup { found, missing, no_directory };

  HostResult<Location> locate(const std::string& full_path);
  HostResult<std::string> locate_directory(const std::string& full_dir);
  Lookup look_up(const std::string& directory, const std::string& name,
                 std::string& host_name);
  DirectoryIndex* load(const std::string& directory, int& error);

  DriveTable drives_;
  std::unordered_map<HostHandle, OpenFile> open_;
  std::map<std::string, DirectoryIndex> directories_;
  std::string last_directory_;       // full path up to its last separator
  std::string last_host_directory_;  // where the host keeps it
  // Handles on the directories message files were opened in, by host path.
  std::map<std::string, int> directory_handles_;
  int directory_handle(const std::string& directory);
};

}  // namespace zandrel
