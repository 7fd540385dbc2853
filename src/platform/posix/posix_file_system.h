// The file system of a POSIX host: entries opened relative to directory
// descriptors, sharing stood for by flock and open file description locks,
// other programs' locks read from the host's lock table, new files made
// without a name and named once written where the file system can.
#pragma once

#include <termios.h>

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_file_system.h"
#include "platform/posix/posix_syscalls.h"

namespace zandrel {

// What the files and directories of one file system share for the whole
// run, whichever of them outlives the others; it ends with the last of
// them.
struct PosixShared {
  PosixShared() = default;
  ~PosixShared();
  PosixShared(const PosixShared&) = delete;
  PosixShared& operator=(const PosixShared&) = delete;

  // The host's lock table, read once for the run at the first look at an
  // entry, or why it cannot tell.
  std::optional<std::vector<posix::HeldLock>> locks;
  std::optional<HostCause> locks_untold;
  // Descriptors of closed files through which this process holds a record
  // lock it was started with, closed only when the run is over.
  std::vector<int> kept_open;
  // The storage of the file let go last, for the next one opened.
  void* spare_file = nullptr;
};

// Whether a file is open on its data, or only names the entry to look at
// it.
enum class Opened { for_data, to_look };

// An open directory as it and the files opened in it know it: the host path
// it was opened by, which their failures name, and what every object of the
// file system shares. Held by the directory and by each of its files.
struct PosixPlace {
  std::shared_ptr<PosixShared> shared;
  std::string path;
};

// A descriptor on a file. A terminal put in raw mode gets its settings back
// at the close. A descriptor through which this process holds a record lock
// it was started with is not closed with the file, since any close of the
// file would end that lock: its close gives up the program's own locks, and
// the descriptor stays open until the run is over (the shared state ends).
class PosixFile final : public HostFile {
 public:
  // `directory` is the directory it was opened in, `name` its name there
  // (for a file made without a name, the one it is to have): its failures
  // name the file by them.
  PosixFile(int fd, Opened opened, const std::shared_ptr<const PosixPlace>& directory,
            const std::string& name);
  ~PosixFile() override;
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  HostResult<EntryFacts> describe() override;
  HostResult<Done> lock(LockKind kind) override;
  HostResult<std::size_t> read(std::optional<std::uint64_t> offset,
                               std::span<char> buffer) override;
  HostResult<std::size_t> write_at(std::uint64_t offset, std::string_view bytes) override;
  HostResult<Done> set_raw_mode() override;
  HostResult<Done> close() override;

  int descriptor() const { return fd_; }

  // A file in storage of its own, or in what the file let go last left.
  static std::unique_ptr<HostFile> make(int fd, Opened opened,
                                        const std::shared_ptr<const PosixPlace>& directory,
                                        const std::string& name);
  // A file let go leaves its storage to what the files share, for the
  // next file opened: a file is opened for every message.
  void operator delete(PosixFile* file, std::destroying_delete_t);

 private:
  // The failure of a call on this file, `error` its errno, naming the file.
  [[gnu::cold]] HostError failure(int error, HostCall call) const;
  [[gnu::cold]] HostError failure(HostFailure why) const;
  PosixShared& shared() const { return *directory_->shared; }

  int fd_;
  Opened opened_;
  std::shared_ptr<const PosixPlace> directory_;
  std::string name_;
  bool closed_ = false;
  // The terminal's settings before raw mode, to put back at the close.
  std::optional<termios> cooked_;
  // This process holds a record lock on the file that it was started with.
  bool keep_open_ = false;
};

// A directory descriptor, closed with the object, and the host path it was
// opened by, which its failures name.
class PosixDirectory final : public HostDirectory {
 public:
  PosixDirectory(int fd, std::shared_ptr<const PosixPlace> place);
  ~PosixDirectory() override;
  PosixDirectory(const PosixDirectory&) = delete;
  PosixDirectory& operator=(const PosixDirectory&) = delete;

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
  // A failure to make the file `name` here, with what the medium lacks.
  [[gnu::cold]] HostError create_failure(int error, const std::string& name);
  // The failure of a call on this directory, or on `name` in it.
  [[gnu::cold]] HostError failure(int error, HostCall call) const;
  [[gnu::cold]] HostError failure(int error, HostCall call, const std::string& name) const;
  [[gnu::cold]] HostError failure(HostFailure why, const std::string& name) const;
  std::unique_ptr<HostFile> file(int fd, Opened opened, const std::string& name) const;

  int fd_;
  // Its entries have been read through the handle, which has moved on.
  bool read_before_ = false;
  std::shared_ptr<const PosixPlace> place_;
};

class PosixFileSystem final : public HostFileSystem {
 public:
  // `working` is the host path of the working directory; when it is this
  // process's own (`is_current`), its descriptor is taken through ".".
  PosixFileSystem(std::optional<std::string> working, bool is_current);

  HostResult<std::unique_ptr<HostDirectory>> open_working_directory() override;
  HostResult<std::unique_ptr<HostDirectory>> open_root(const std::string& path) override;
  HostResult<std::optional<std::uint64_t>> file_size_limit() override;
  std::string join(const std::string& directory, const std::string& name) const override;

 private:
  // The directory `opened` at the host path `path`.
  HostResult<std::unique_ptr<HostDirectory>> directory(const posix::Sys<int>& opened,
                                                       const std::string& path) const;

  std::optional<std::string> working_;
  bool working_is_current_;
  std::shared_ptr<PosixShared> shared_;
};

}  // namespace zandrel
