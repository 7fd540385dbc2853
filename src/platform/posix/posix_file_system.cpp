#include "platform/posix/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/posix_host_failure.h"
#include "platform/posix/posix_syscalls.h"

namespace zandrel {

namespace {

HostError failure_at(int error, HostCall call, std::string path) {
  return HostError{failure_from_errno(error, call), std::move(path), cause_from_errno(error)};
}

// `name` in the directory `directory`, as the host spells it.
std::string joined(const std::string& directory, const std::string& name) {
  std::string path;
  path.reserve(directory.size() + 1 + name.size());
  path += directory;
  if (directory.empty() || directory.back() != '/') path += '/';
  path += name;
  return path;
}

// How long a read of a pipe or device waits for bytes before it lets its
// caller look at the keyboard.
constexpr int kReadWaitMilliseconds = 250;

// Tells `facts` what the status says, for the user running the program
// as `user`: every fact a status holds, the others left as they are.
void tell_facts(const struct statx& st, uid_t user, EntryFacts& facts) {
  const mode_t mode = st.stx_mode;
  facts.kind = S_ISREG(mode)   ? EntryKind::regular
               : S_ISDIR(mode) ? EntryKind::directory
               : S_ISLNK(mode) ? EntryKind::symbolic_link
               : S_ISCHR(mode) ? EntryKind::character_device
                               : EntryKind::other;
  // No write permission bit at all is the read-only attribute.
  facts.read_only = (mode & 0222) == 0;
  facts.sticky = (mode & S_ISVTX) != 0;
  facts.owned_by_user = st.stx_uid == user || user == 0;
  // A file system that keeps no such attributes says so in the mask.
  const auto attribute = [&st](std::uint64_t bit) {
    return (st.stx_attributes_mask & bit) != 0 && (st.stx_attributes & bit) != 0;
  };
  facts.append_only = attribute(STATX_ATTR_APPEND);
  facts.immutable = attribute(STATX_ATTR_IMMUTABLE);
  constexpr std::uint64_t kKept = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
  facts.attributes_told = (st.stx_attributes_mask & kKept) == kKept;
  facts.size = st.stx_size;
  facts.modified = st.stx_mtime.tv_sec;
  facts.identity = FileIdentity{static_cast<std::uint64_t>(makedev(st.stx_dev_major, st.stx_dev_minor)),
                                st.stx_ino};
}

EntryFacts facts_of(const struct statx& st) {
  EntryFacts facts;
  tell_facts(st, posix::effective_user(), facts);
  return facts;
}

int access_flags(Access access) {
  return access == Access::read ? O_RDONLY : access == Access::write ? O_WRONLY : O_RDWR;
}

// What the system says an open for `mode` (R_OK, W_OK) of the file behind
// `fd` would meet.
OpenAnswer open_answer(int fd, int mode) {
  auto allowed = posix::access_handle(fd, mode);
  if (allowed.ok()) return OpenAnswer{};
  return OpenAnswer{false, failure_from_errno(allowed.error, HostCall::open),
                    cause_from_errno(allowed.error)};
}

// The host's lock table, read at the first question of the run.
void read_lock_table(PosixShared& shared) {
  if (shared.locks || shared.locks_untold) return;
  auto table = posix::lock_table();
  if (!table.ok()) {
    shared.locks_untold = cause_from_errno(table.error);
  } else if (table.value.sight == posix::TableSight::this_namespace_only) {
    shared.locks_untold = HostCause::partial_lock_table;
  } else if (table.value.sight == posix::TableSight::not_the_kernels) {
    shared.locks_untold = HostCause::false_lock_table;
  } else {
    shared.locks = std::move(table.value.locks);
  }
}

// The strongest lock the table lists for the file of `st`. The program holds
// no lock of its own on a file it only looks at, so every lock listed for
// it is another's: one its parent took and handed down with a descriptor or
// through exec among them.
OthersLock others_lock(const std::vector<posix::HeldLock>& locks, const struct statx& st) {
  const dev_t device = makedev(st.stx_dev_major, st.stx_dev_minor);
  OthersLock others;
  for (const posix::HeldLock& lock : locks) {
    if (lock.inode != st.stx_ino || lock.device != device) continue;
    if (lock.exclusive) {
      others.held = LockKind::exclusive;
      break;
    }
    others.held = LockKind::shared;
  }
  return others;
}

}  // namespace

PosixShared::~PosixShared() {
  // The run is over: the lock its caller holds is the caller's again to end.
  for (int fd : kept_open) (void)posix::close_handle(fd);
  ::operator delete(spare_file);
}

std::unique_ptr<HostFile> PosixFile::make(int fd, Opened opened,
                                          const std::shared_ptr<const PosixPlace>& directory,
                                          const std::string& name) {
  void* storage = std::exchange(directory->shared->spare_file, nullptr);
  if (storage == nullptr) storage = ::operator new(sizeof(PosixFile));
  return std::unique_ptr<HostFile>(new (storage) PosixFile(fd, opened, directory, name));
}

void PosixFile::operator delete(PosixFile* file, std::destroying_delete_t) {
  // Closed first, as its destruction would close it: the directory, and
  // with it what the files share, is then held until the storage is left
  // to it.
  if (!file->closed_) (void)file->close();
  const std::shared_ptr<const PosixPlace> place = std::move(file->directory_);
  file->~PosixFile();
  if (place->shared->spare_file == nullptr) {
    place->shared->spare_file = file;
  } else {
    ::operator delete(file);
  }
}

PosixFile::PosixFile(int fd, Opened opened, const std::shared_ptr<const PosixPlace>& directory,
                     const std::string& name)
    : fd_(fd), opened_(opened), directory_(directory), name_(name) {}

HostError PosixFile::failure(int error, HostCall call) const {
  return failure_at(error, call, joined(directory_->path, name_));
}

HostError PosixFile::failure(HostFailure why) const {
  return HostError{why, joined(directory_->path, name_)};
}

PosixFile::~PosixFile() {
  if (!closed_) (void)close();
}

HostResult<EntryFacts> PosixFile::describe() {
  struct statx st;
  auto status = posix::stat_handle(fd_, st);
  if (!status.ok()) return failure(status.error, HostCall::read);
  // Only a regular file's data is what an open for reading or writing
  // reaches and another program locks; of other entries nothing is asked,
  // nor of a file opened on its data.
  if (opened_ == Opened::for_data) return facts_of(st);
  EntryFacts facts = facts_of(st);
  if (facts.kind == EntryKind::regular) {
    facts.reading = open_answer(fd_, R_OK);
    facts.writing = open_answer(fd_, W_OK);
    // One reading serves the run: a table of many locks costs its reading
    // once, not once for each file.
    read_lock_table(shared());
    if (shared().locks) {
      facts.others_lock = others_lock(*shared().locks, st);
    } else {
      facts.locks_untold = *shared().locks_untold;
    }
  }
  return facts;
}

HostResult<Done> PosixFile::lock(LockKind kind) {
  auto locked = posix::lock_whole_file(fd_, kind == LockKind::exclusive);
  if (locked.ok()) {
    // A shared lock goes beside a shared record lock of this very process,
    // which the close of this descriptor would end.
    if (kind == LockKind::shared) {
      auto in_the_way = posix::record_lock_in_the_way(fd_);
      if (!in_the_way.ok()) return failure(in_the_way.error, HostCall::open);
      if (in_the_way.value.this_process) keep_open_ = true;
    }
    return Done{};
  }
  HostError error = failure(locked.error, HostCall::open);
  if (error.failure == HostFailure::sharing_violation) {
    // What the system says of the lock in the way.
    auto conflict = posix::conflicting_lock(fd_);
    if (!conflict.ok()) return failure(conflict.error, HostCall::open);
    error.lock_in_the_way = conflict.value.shared ? LockKind::shared : LockKind::exclusive;
    // The program that started this one holds it, and handed the lock down
    // through exec: it stands in the way as any other program's does, and
    // must outlast the run.
    if (conflict.value.this_process) keep_open_ = true;
  }
  return error;
}

HostResult<std::size_t> PosixFile::read(std::optional<std::uint64_t> offset,
                                        std::span<char> buffer) {
  const std::int64_t at = offset ? static_cast<std::int64_t>(*offset) : 0;
  auto got = posix::read_some(fd_, buffer.data(), buffer.size(), offset ? &at : nullptr);
  if (!got.ok() && got.error == EAGAIN && !offset) {
    // A pipe or device with nothing to give yet. The wait is cut into
    // slices, and a signal ends one at once, so that the caller can heed a
    // Ctrl-Break while nothing comes.
    bool hung_up = false;
    auto ready = posix::readable_within(fd_, kReadWaitMilliseconds, hung_up);
    if (!ready.ok()) return failure(ready.error, HostCall::read);
    if (!ready.value && !hung_up) return failure(HostFailure::waiting);
    got = posix::read_some(fd_, buffer.data(), buffer.size(), nullptr);
    if (!got.ok() && got.error == EAGAIN) return failure(HostFailure::waiting);
  }
  if (!got.ok()) return failure(got.error, HostCall::read);
  return got.value;
}

HostResult<std::size_t> PosixFile::write_at(std::uint64_t offset, std::string_view bytes) {
  auto put = posix::write_at(fd_, bytes.data(), bytes.size(), offset);
  if (!put.ok()) return failure(put.error, HostCall::write);
  return put.value;
}

HostResult<Done> PosixFile::set_raw_mode() {
  if (cooked_) return Done{};
  auto terminal = posix::is_terminal(fd_);
  if (!terminal.ok()) return failure(terminal.error, HostCall::read);
  if (!terminal.value) return Done{};
  termios settings{};
  if (auto got = posix::terminal_settings(fd_, settings); !got.ok()) {
    return failure(got.error, HostCall::read);
  }
  termios raw = settings;
  ::cfmakeraw(&raw);
  if (auto set = posix::set_terminal_settings(fd_, raw); !set.ok()) {
    return failure(set.error, HostCall::read);
  }
  cooked_ = settings;
  return Done{};
}

HostResult<Done> PosixFile::close() {
  closed_ = true;
  if (cooked_) {
    (void)posix::set_terminal_settings(fd_, *cooked_);
    cooked_.reset();
  }
  if (keep_open_) {
    // A record lock of this process ends at any close of its file: the
    // descriptor gives up the program's own locks and stays open until the
    // run is over.
    shared().kept_open.push_back(fd_);
    auto unlocked = posix::unlock_whole_file(fd_);
    if (!unlocked.ok()) return failure(unlocked.error, HostCall::close);
    return Done{};
  }
  auto closed = posix::close_handle(fd_);
  if (!closed.ok()) return failure(closed.error, HostCall::close);
  return Done{};
}

PosixDirectory::PosixDirectory(int fd, std::shared_ptr<const PosixPlace> place)
    : fd_(fd), place_(std::move(place)) {}

PosixDirectory::~PosixDirectory() { (void)posix::close_handle(fd_); }

HostError PosixDirectory::failure(int error, HostCall call) const {
  return failure_at(error, call, place_->path);
}

HostError PosixDirectory::failure(int error, HostCall call, const std::string& name) const {
  return failure_at(error, call, joined(place_->path, name));
}

HostError PosixDirectory::failure(HostFailure why, const std::string& name) const {
  return HostError{why, joined(place_->path, name)};
}

std::unique_ptr<HostFile> PosixDirectory::file(int fd, Opened opened, const std::string& name) const {
  return PosixFile::make(fd, opened, place_, name);
}

HostResult<std::unique_ptr<HostDirectory>> PosixDirectory::open_directory(const std::string& name) {
  auto opened = posix::open_directory_in(fd_, name);
  if (!opened.ok()) return failure(opened.error, HostCall::list, name);
  return std::unique_ptr<HostDirectory>(std::make_unique<PosixDirectory>(
      opened.value,
      std::make_shared<const PosixPlace>(PosixPlace{place_->shared, joined(place_->path, name)})));
}

HostResult<bool> PosixDirectory::removed() {
  struct statx st;
  auto status = posix::stat_handle(fd_, st);
  if (!status.ok()) return failure(status.error, HostCall::list);
  return st.stx_nlink == 0;
}

HostResult<EntryFacts> PosixDirectory::describe() {
  struct statx st;
  auto status = posix::stat_handle(fd_, st);
  if (!status.ok()) return failure(status.error, HostCall::list);
  return facts_of(st);
}

HostResult<Done> PosixDirectory::read_each(const NameFilter& wanted, Facts facts,
                                           const EntryTake& take) {
  // One record of the facts serves every entry: each status tells it all
  // that a status holds, and the rest stays as a fresh record has it.
  EntryFacts told;
  const uid_t user = facts == Facts::yes ? posix::effective_user() : 0;
  auto listed = posix::read_directory_at(
      fd_, wanted, facts == Facts::yes, std::exchange(read_before_, true),
      [&take, &told, user](std::string_view name, const struct statx* status) {
        if (status == nullptr) {
          take(name, nullptr);
          return;
        }
        tell_facts(*status, user, told);
        take(name, &told);
      });
  if (!listed.ok()) {
    HostError error = failure(listed.error, HostCall::list);
    // Its names could be read, and what they are could not be looked up.
    if (listed.value.status_failed && listed.error == EACCES) error.cause = HostCause::not_searchable;
    return error;
  }
  return Done{};
}

HostResult<EntryFacts> PosixDirectory::describe(const std::string& name) {
  struct statx st;
  auto status = posix::stat_in(fd_, name, st, false);
  if (!status.ok()) return failure(status.error, HostCall::open, name);
  return facts_of(st);
}

HostResult<std::string> PosixDirectory::link_target(const std::string& name) {
  auto target = posix::read_link_in(fd_, name);
  if (!target.ok()) return failure(target.error, HostCall::open, name);
  return target.value;
}

HostResult<std::unique_ptr<HostFile>> PosixDirectory::open(const std::string& name, Access access,
                                                           Links links, Blocking) {
  // No open waits: a named pipe that nobody writes to would hold the run in
  // open(), where no Ctrl-Break reaches it. It opens at once, and its reads
  // wait instead, a little at a time.
  int flags = access_flags(access) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (links == Links::not_followed) flags |= O_NOFOLLOW;
  auto fd = posix::open_in(fd_, name, flags);
  if (fd.ok()) return file(fd.value, Opened::for_data, name);
  HostError error = failure(fd.error, HostCall::open, name);
  if (fd.error == ELOOP) {
    // A link not followed refuses the open; followed ones that never end.
    error.cause = links == Links::not_followed ? HostCause::symbolic_link : HostCause::link_loop;
  } else if (fd.error == ENXIO || fd.error == ENODEV) {
    // A pipe with nobody at its other end, a device without a driver.
    error.cause = HostCause::device;
  }
  return error;
}

HostResult<std::unique_ptr<HostFile>> PosixDirectory::look_at(const std::string& name, Links links) {
  // A descriptor that only names the file: its data is not opened, so no
  // lease is broken, no watcher sees an open, and a pipe or device stays
  // shut.
  int flags = O_PATH | O_CLOEXEC;
  if (links == Links::not_followed) flags |= O_NOFOLLOW;
  // The lock table that describe() tells from is read before the look
  // takes a descriptor of its own: a look holds no more files at once than
  // the open it stands for.
  read_lock_table(*place_->shared);
  auto fd = posix::open_in(fd_, name, flags);
  if (!fd.ok()) return failure(fd.error, HostCall::open, name);
  return file(fd.value, Opened::to_look, name);
}

HostResult<Done> PosixDirectory::remove(const std::string& name) {
  auto gone = posix::unlink_in(fd_, name);
  if (!gone.ok()) return failure(gone.error, HostCall::remove, name);
  return Done{};
}

HostResult<Done> PosixDirectory::remove(const std::string& name, HostFile&) {
  // Linux removes by name only: between the look and this call, another
  // file put under the name would be the one that goes.
  return remove(name);
}

// A name is removed whatever its file's permission bits say; they are the
// file's own and stay as they are.
HostResult<Done> PosixDirectory::set_read_only(const std::string& name, ReadOnly) {
  return failure(HostFailure::not_supported, name);
}

HostError PosixDirectory::create_failure(int error, const std::string& name) {
  HostError failed = failure(error, HostCall::create, name);
  // A file system may have room for bytes and none for another file.
  if (error == ENOSPC) {
    auto space = posix::free_space_at(fd_);
    if (space.ok() && space.value.entries == 0u) failed.cause = HostCause::no_free_entries;
  }
  return failed;
}

// POSIX keeps no share modes: the sharing asked for is left to the lock
// the program takes.
HostResult<std::unique_ptr<HostFile>> PosixDirectory::create_unnamed(const std::string& name,
                                                                     Sharing) {
  auto fd = posix::open_unnamed(fd_);
  if (fd.ok()) return file(fd.value, Opened::for_data, name);
  if (posix::unnamed_unsupported(fd.error)) return failure(HostFailure::not_supported, name);
  return create_failure(fd.error, name);
}

HostResult<Done> PosixDirectory::link(HostFile& unnamed, const std::string& name) {
  // Every file this host hands out is a PosixFile, and the one to name was
  // made by create_unnamed() here.
  const int fd = static_cast<PosixFile&>(unnamed).descriptor();
  auto linked = posix::link_unnamed(fd, fd_, name);
  if (linked.ok()) return Done{};
  // A descriptor that cannot be named (no /proc, no capability to link it).
  if (posix::unnamed_unsupported(linked.error)) return failure(HostFailure::not_supported, name);
  return failure(linked.error, HostCall::create, name);
}

HostResult<std::unique_ptr<HostFile>> PosixDirectory::create_new(const std::string& name, Sharing) {
  auto fd = posix::create_in(fd_, name);
  if (!fd.ok()) return create_failure(fd.error, name);
  return file(fd.value, Opened::for_data, name);
}

HostResult<Done> PosixDirectory::may_change(const std::string& name) {
  auto allowed = posix::access_handle(fd_, W_OK | X_OK);
  if (!allowed.ok()) return failure(allowed.error, HostCall::create, name);
  return Done{};
}

HostResult<Room> PosixDirectory::room() {
  auto space = posix::free_space_at(fd_);
  if (!space.ok()) return failure(space.error, HostCall::list);
  return Room{space.value.blocks, space.value.block_size, space.value.entries};
}

PosixFileSystem::PosixFileSystem(std::optional<std::string> working, bool is_current)
    : working_(std::move(working)),
      working_is_current_(is_current),
      shared_(std::make_shared<PosixShared>()) {}

HostResult<std::unique_ptr<HostDirectory>> PosixFileSystem::directory(
    const posix::Sys<int>& opened, const std::string& path) const {
  if (!opened.ok()) return failure_at(opened.error, HostCall::list, path);
  return std::unique_ptr<HostDirectory>(std::make_unique<PosixDirectory>(
      opened.value, std::make_shared<const PosixPlace>(PosixPlace{shared_, path})));
}

HostResult<std::unique_ptr<HostDirectory>> PosixFileSystem::open_working_directory() {
  // The process's own working directory is the one planned as the working
  // directory, by the path it was found at.
  const std::string path = working_.value_or(std::string());
  if (working_is_current_) return directory(posix::open_working_directory(), path);
  if (!working_) return HostError{HostFailure::file_not_found, path};
  return directory(posix::open_directory(path), path);
}

HostResult<std::unique_ptr<HostDirectory>> PosixFileSystem::open_root(const std::string& path) {
  return directory(posix::open_directory(path), path);
}

// The limit is the process's, of no entry.
HostResult<std::optional<std::uint64_t>> PosixFileSystem::file_size_limit() {
  auto limit = posix::file_size_limit();
  if (!limit.ok()) return failure_at(limit.error, HostCall::list, std::string());
  return limit.value;
}

std::string PosixFileSystem::join(const std::string& directory, const std::string& name) const {
  return joined(directory, name);
}

}  // namespace zandrel
