// The file system of Windows: entries opened, looked at, listed, made and
// removed relative to directory handles through the native calls that can,
// every sharing allowed at the open and the program's own LockFileEx lock
// standing for DOS sharing, the read-only attribute, reparse points seen as
// themselves, the reserved device names. Host paths are carried as UTF-8 in
// their long form ("\\?\D:\fido\NET") for diagnostics and for the drive
// roots, names as the OEM bytes the DOS side uses.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/host_file_system.h"

namespace zandrel {

namespace win32 {

// A Win32 HANDLE, closed when the last owner lets go: a directory's handle
// is held by the directory and by every file opened in it, which asks it
// for its own name later.
class HeldHandle {
 public:
  explicit HeldHandle(void* handle) : handle_(handle) {}
  ~HeldHandle();
  HeldHandle(const HeldHandle&) = delete;
  HeldHandle& operator=(const HeldHandle&) = delete;

  void* get() const { return handle_; }

 private:
  void* handle_;
};

}  // namespace win32

// What a file was opened for: only an entry looked at tells what an open of
// it would meet, and only the program's own new file may be removed
// through its own handle.
enum class Win32Opened { to_use, to_look, made };

// A file or device the program has open, or an entry it looks at.
class Win32File final : public HostFile {
 public:
  // `directory` and `name` are those it was opened by in that directory
  // (no directory for a device), and `folder` the host path of that
  // directory: its failures name the file by them.
  Win32File(void* handle, std::shared_ptr<win32::HeldHandle> directory, std::wstring name,
            Win32Opened opened, std::shared_ptr<const std::string> folder);
  ~Win32File() override;
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  HostResult<EntryFacts> describe() override;
  HostResult<Done> lock(LockKind kind) override;
  HostResult<std::size_t> read(std::optional<std::uint64_t> offset, std::span<char> buffer) override;
  HostResult<std::size_t> write_at(std::uint64_t offset, std::string_view bytes) override;
  HostResult<Done> set_raw_mode() override;
  HostResult<Done> close() override;

  // The HANDLE, for the directory that removes the entry through it.
  void* handle() const { return handle_; }
  bool made_here() const { return opened_ == Win32Opened::made; }

 private:
  HostResult<Done> release();
  // `error`, met by this file, naming it.
  HostError named(HostError error) const;

  void* handle_;  // nullptr once closed
  std::shared_ptr<win32::HeldHandle> directory_;
  std::wstring name_;
  Win32Opened opened_;
  std::shared_ptr<const std::string> folder_;
  bool locked_ = false;
  std::optional<unsigned long> saved_console_mode_;
};

class Win32Directory final : public HostDirectory {
 public:
  // `path` is its host path, for the names of the directories below it
  // and for its failures.
  Win32Directory(void* handle, std::string path);

  HostResult<std::unique_ptr<HostDirectory>> open_directory(const std::string& name) override;
  HostResult<EntryFacts> describe() override;
  HostResult<bool> removed() override;
  HostResult<Done> may_change(const std::string& name) override;
  HostResult<Room> room() override;
  HostResult<Done> read_each(const NameFilter& wanted, Facts facts, const EntryTake& take) override;
  HostResult<EntryFacts> describe(const std::string& name) override;
  HostResult<std::string> link_target(const std::string& name) override;
  HostResult<std::unique_ptr<HostFile>> open(const std::string& name, Access access, Links links,
                                             Blocking blocking) override;
  HostResult<std::unique_ptr<HostFile>> look_at(const std::string& name, Links links) override;
  HostResult<Done> remove(const std::string& name) override;
  HostResult<Done> remove(const std::string& name, HostFile& file) override;
  HostResult<Done> set_read_only(const std::string& name, ReadOnly state) override;
  HostResult<std::unique_ptr<HostFile>> create_unnamed(const std::string& name,
                                                       Sharing sharing) override;
  HostResult<Done> link(HostFile& file, const std::string& name) override;
  HostResult<std::unique_ptr<HostFile>> create_new(const std::string& name, Sharing sharing) override;

 private:
  // `error`, of a call on this directory or on `name` in it, naming that
  // entry.
  HostError here(HostError error) const;
  HostError at(const std::string& name, HostError error) const;

  std::shared_ptr<win32::HeldHandle> held_;
  std::shared_ptr<const std::string> path_;
};

class Win32FileSystem final : public HostFileSystem {
 public:
  // `working` is the working directory's host path.
  explicit Win32FileSystem(std::optional<std::string> working);

  HostResult<std::unique_ptr<HostDirectory>> open_working_directory() override;
  HostResult<std::unique_ptr<HostDirectory>> open_root(const std::string& path) override;
  HostResult<std::optional<std::uint64_t>> file_size_limit() override;
  std::string join(const std::string& directory, const std::string& name) const override;
  std::string shown(const std::string& host_path) const override;
  bool is_device_name(const std::string& name) const override;

 private:
  std::optional<std::string> working_;
};

}  // namespace zandrel
