// The host's real file services on Windows: drive letters native or mapped
// by ZANDREL_DRIVE_<L>, names looked up case-blind by the program's own
// rules over the wide-character API, sharing taken from share modes and
// LockFileEx locks, the read-only attribute checked by the program itself.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/directory_index.h"
#include "platform/drives.h"
#include "platform/host_files.h"
#include "platform/win32/win32_drives.h"

namespace zandrel {

class Win32HostFiles final : public HostFiles {
 public:
  explicit Win32HostFiles(const Win32HostSettings& settings);
  ~Win32HostFiles() override;
  Win32HostFiles(const Win32HostFiles&) = delete;
  Win32HostFiles& operator=(const Win32HostFiles&) = delete;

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
    void* handle = nullptr;  // a Win32 HANDLE
    Access access = Access::read;
    bool disk = false;    // a disk file: positioned writes, a lock held
    std::string host_path;
    std::uint64_t position = 0;
    std::optional<unsigned long> saved_console_mode;
  };

  // Where a full path lands on the host.
  struct Location {
    std::wstring directory;  // host directory holding the entry, long form
    std::wstring name;       // the entry's host name, or the name as given
    std::string dos_name;    // the last component as the DOS side gave it
    bool found = false;      // the entry exists (as far as the lookup knows)
    bool device = false;     // a reserved device name: CON, NUL, COM1...
    std::wstring path() const;
  };

  // The names of one host directory as the DOS side may look them up.
  struct ListedDirectory {
    DirectoryIndex index{{}};
    std::unordered_map<std::string, std::wstring> host_names;  // by DOS name
  };

  enum class Lookup { found, missing, no_directory };

  HostResult<Location> locate(const std::string& full_path);
  Lookup look_up(const std::wstring& directory, const std::string& name,
                 std::wstring& host_name);
  HostResult<ListedDirectory*> load(const std::wstring& directory);
  HostResult<HostHandle> open_device(const Location& location, Access access);
  HostHandle keep(OpenFile file);

  WideRoots roots_;
  DriveTable drives_;
  std::map<HostHandle, OpenFile> open_;
  HostHandle next_handle_ = 1;
  std::map<std::wstring, ListedDirectory> directories_;
};

}  // namespace zandrel
