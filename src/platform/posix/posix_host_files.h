// The host's real file services on POSIX: drive letters mapped onto host
// directories by ZANDREL_DRIVE_<L>, names looked up case-blind by the walk
// over this host's directories, sharing taken from the locks of other
// processes.
#pragma once

#include <termios.h>

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/case_blind_walk.h"
#include "platform/drives.h"
#include "platform/host_factory.h"
#include "platform/host_files.h"

namespace zandrel {

class PosixHostFiles final : public HostFiles, private DirectoryReader {
 public:
  explicit PosixHostFiles(const HostSettings& settings);
  ~PosixHostFiles() override;

  const DriveTable& drives() const { return walk_.drives(); }

  char current_drive() const override;
  std::optional<std::string> current_directory(char drive) const override;
  std::string why_unavailable(char drive) const override {
    return walk_.drives().why_unavailable(drive);
  }
  HostResult<HostHandle> open(const std::string& full_path, Access access,
                              OpenKind kind) override;
  HostResult<Done> probe(const std::string& full_path, Access access,
                         OpenKind kind) override;
  HostResult<FileIdentity> identity(HostHandle handle) override;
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
  HostResult<Done> remove(const std::string& full_path,
                          const std::optional<FileIdentity>& only) override;
  HostResult<std::vector<DirEntry>> list_directory(
      const std::string& full_dir, const EntryFilter& wanted) override;
  HostResult<FileIdentity> replace_file(const std::string& full_path,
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

  HostResult<std::vector<std::string>> read_names(const std::string& directory) override;
  HostResult<bool> entry_exists(const std::string& path) override;
  std::string join(const std::string& directory, const std::string& name) const override;

  CaseBlindWalk walk_;
  std::unordered_map<HostHandle, OpenFile> open_;
  // Handles on the directories files were opened in, by host path: the
  // working directory's taken at the start, a listed one's at its listing.
  std::map<std::string, int> directory_handles_;
  int directory_handle(const std::string& directory);
  // Removes the temporary files that runs which died left in the directory
  // behind `directory`; clears `removable` when one of them cannot go.
  void remove_dead_temporaries(int directory, bool& removable);
};

}  // namespace zandrel
