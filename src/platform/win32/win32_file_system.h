// The file system of Windows: entries opened, looked at, listed, made and
// removed relative to directory handles through the native calls that can,
// every sharing allowed at the open and the program's own LockFileEx lock
// standing for DOS sharing, the read-only attribute, reparse points seen as
// themselves, the reserved device names. Host paths are carried as UTF-8 in
// their long form ("\\?\D:\fido\NET") for diagnostics and for the drive
// roots, names as the OEM bytes the DOS side uses.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/host_file_system.h"

namespace zandrel {

class Win32FileSystem final : public HostFileSystem {
 public:
  // `working` is the working directory's host path.
  explicit Win32FileSystem(std::optional<std::string> working);
  ~Win32FileSystem() override;
  Win32FileSystem(const Win32FileSystem&) = delete;
  Win32FileSystem& operator=(const Win32FileSystem&) = delete;

  HostResult<DirectoryHandle> open_working_directory() override;
  HostResult<DirectoryHandle> open_root(const std::string& path) override;
  HostResult<DirectoryHandle> open_directory(DirectoryHandle parent, const std::string& name) override;
  HostResult<Done> close_directory(DirectoryHandle directory) override;
  HostResult<bool> removed(DirectoryHandle directory) override;
  HostResult<EntryFacts> describe_directory(DirectoryHandle directory) override;
  HostResult<std::vector<HostEntry>> read_directory(DirectoryHandle directory,
                                                    const NameFilter& wanted,
                                                    Facts facts) override;
  HostResult<EntryFacts> describe(DirectoryHandle directory, const std::string& name) override;
  HostResult<std::string> link_target(DirectoryHandle directory, const std::string& name) override;
  HostResult<HostHandle> open(DirectoryHandle directory, const std::string& name, Access access,
                              Links links, Blocking blocking) override;
  HostResult<HostHandle> look_at(DirectoryHandle directory, const std::string& name,
                                 Links links) override;
  HostResult<EntryFacts> describe(HostHandle handle) override;
  HostResult<Done> may_open(HostHandle handle, Access access) override;
  HostResult<Done> lock(HostHandle handle, LockKind kind) override;
  HostResult<OthersLock> others_lock(DirectoryHandle directory, const std::string& name) override;
  HostResult<std::size_t> read(HostHandle handle, std::optional<std::uint64_t> offset,
                               std::span<char> buffer) override;
  HostResult<std::size_t> write_at(HostHandle handle, std::uint64_t offset,
                                   std::string_view bytes) override;
  HostResult<Done> set_raw_mode(HostHandle handle) override;
  HostResult<Done> close(HostHandle handle) override;
  HostResult<Done> remove(DirectoryHandle directory, const std::string& name) override;
  HostResult<Done> set_read_only(DirectoryHandle directory, const std::string& name,
                                 ReadOnly state) override;
  HostResult<Done> remove_looked_at(HostHandle handle, DirectoryHandle directory,
                                    const std::string& name) override;
  HostResult<HostHandle> create_unnamed(DirectoryHandle directory) override;
  HostResult<Done> name_unnamed(HostHandle handle, DirectoryHandle directory,
                                const std::string& name) override;
  HostResult<HostHandle> create_new(DirectoryHandle directory, const std::string& name) override;
  HostResult<std::uint64_t> free_bytes(const std::string& root) override;
  HostResult<Done> may_change(DirectoryHandle directory) override;
  HostResult<Room> room(DirectoryHandle directory) override;
  HostResult<std::optional<std::uint64_t>> file_size_limit() override;
  std::string join(const std::string& directory, const std::string& name) const override;
  std::string shown(const std::string& host_path) const override;
  bool is_device_name(const std::string& name) const override;

 private:
  struct Directory {
    void* handle = nullptr;  // a Win32 HANDLE
    std::string path;        // for diagnostics
  };
  struct Entry {
    void* handle = nullptr;
    void* directory = nullptr;  // the HANDLE of the directory it was opened in
    std::wstring name;          // its name there; empty for a device
    bool locked = false;
    std::optional<unsigned long> saved_console_mode;
    // Made by create_new(), with the right to remove it through the handle.
    bool made = false;
  };

  HostResult<DirectoryHandle> keep_directory(void* handle, std::string path);
  HostHandle keep(Entry entry);
  HostResult<HostHandle> open_device(const std::string& name, Access access);
  const Directory* directory_of(DirectoryHandle directory) const;
  Entry* entry_of(HostHandle handle);

  std::optional<std::string> working_;
  std::map<DirectoryHandle, Directory> directories_;
  std::map<HostHandle, Entry> entries_;
  int next_handle_ = 1;
};

}  // namespace zandrel
