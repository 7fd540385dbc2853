// The file system of a POSIX host: entries opened relative to directory
// handles, sharing stood for by flock and open file description locks,
// other programs' locks read from the host's lock table, new files made
// without a name and named once written where the file system can.
#pragma once

#include <termios.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/host_file_system.h"
#include "platform/posix/posix_syscalls.h"

namespace zandrel {

class PosixFileSystem final : public HostFileSystem {
 public:
  // `working` is the host path of the working directory; when it is this
  // process's own (`is_current`), its handle is taken through ".".
  PosixFileSystem(std::optional<std::string> working, bool is_current);
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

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

 private:
  // A failure to make a file in `directory`, with what its medium lacks.
  HostError create_failure(DirectoryHandle directory, int error);

  std::optional<std::string> working_;
  bool working_is_current_;
  // Terminals put in raw mode, with the settings to put back at the close.
  std::map<int, termios> raw_terminals_;
  // The host's lock table, read once for the run at the first question,
  // or why it cannot tell.
  std::optional<std::vector<posix::HeldLock>> locks_;
  std::optional<HostError> locks_error_;
  // Open files on which this process holds a record lock that it was
  // started with: closing them would end the lock, so their close only
  // gives up the program's own locks, and the descriptors are parked until
  // the run ends.
  std::set<int> kept_open_;
  std::vector<int> parked_;
};

}  // namespace zandrel
