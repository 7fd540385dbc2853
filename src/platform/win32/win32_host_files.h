// The host's real file services on Windows: drive letters native or mapped
// by ZANDREL_DRIVE_<L>, names looked up case-blind by the walk over this
// host's directories read with the wide-character API, sharing taken from
// share modes and LockFileEx locks, the read-only attribute checked by the
// program itself. Host paths travel through the walk as UTF-8 in their long
// form ("\\?\D:\fido\NET"); entry names as the OEM bytes the DOS side uses.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/case_blind_walk.h"
#include "platform/drives.h"
#include "platform/host_files.h"
#include "platform/win32/win32_drives.h"

namespace zandrel {

class Win32HostFiles final : public HostFiles, private DirectoryReader {
 public:
  explicit Win32HostFiles(const Win32HostSettings& settings);
  ~Win32HostFiles() override;
  Win32HostFiles(const Win32HostFiles&) = delete;
  Win32HostFiles& operator=(const Win32HostFiles&) = delete;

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
    void* handle = nullptr;  // a Win32 HANDLE
    Access access = Access::read;
    bool disk = false;    // a disk file: positioned writes, a lock held
    std::string host_path;
    std::uint64_t position = 0;
    std::optional<unsigned long> saved_console_mode;
  };

  HostResult<std::vector<std::string>> read_names(const std::string& directory) override;
  HostResult<bool> entry_exists(const std::string& path) override;
  std::string join(const std::string& directory, const std::string& name) const override;

  HostResult<HostHandle> open_device(const std::wstring& device, Access access);
  HostResult<HostHandle> open_disk_file(const Location& location, Access access, OpenKind kind);
  HostHandle keep(OpenFile file);
  // The handle on `directory` that message files in it are opened through;
  // null when it cannot be had.
  void* directory_handle(const std::string& directory);
  // Deletes the temporary files that runs which died left in `directory`
  // (a host path ending in a backslash).
  void remove_dead_temporaries(const std::wstring& directory);

  CaseBlindWalk walk_;
  std::map<HostHandle, OpenFile> open_;
  HostHandle next_handle_ = 1;
  // Handles on the directories files were opened in, by host path: the
  // working directory's, held from the start without letting it be renamed
  // or removed, a listed one's from its listing.
  std::map<std::string, void*> directory_handles_;
};

}  // namespace zandrel
