#include "platform/posix/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_host_failure.h"
#include "platform/posix/posix_syscalls.h"

namespace zandrel {

namespace {

HostError failure(int error, HostCall call) {
  return HostError{failure_from_errno(error, call), "", cause_from_errno(error)};
}

// How long a read of a pipe or device waits for bytes before it lets its
// caller look at the keyboard.
constexpr int kReadWaitMilliseconds = 250;

EntryFacts facts_of(const struct statx& st) {
  EntryFacts facts;
  const mode_t mode = st.stx_mode;
  facts.kind = S_ISREG(mode)   ? EntryKind::regular
               : S_ISDIR(mode) ? EntryKind::directory
               : S_ISLNK(mode) ? EntryKind::symbolic_link
               : S_ISCHR(mode) ? EntryKind::character_device
                               : EntryKind::other;
  // No write permission bit at all is the read-only attribute.
  facts.read_only = (mode & 0222) == 0;
  facts.sticky = (mode & S_ISVTX) != 0;
  facts.owned_by_user = st.stx_uid == posix::effective_user() || posix::effective_user() == 0;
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
  return facts;
}

int access_flags(Access access) {
  return access == Access::read ? O_RDONLY : access == Access::write ? O_WRONLY : O_RDWR;
}

HostResult<DirectoryHandle> directory_or_failure(const posix::Sys<int>& opened) {
  if (!opened.ok()) return failure(opened.error, HostCall::list);
  return opened.value;
}

}  // namespace

PosixFileSystem::PosixFileSystem(std::optional<std::string> working, bool is_current)
    : working_(std::move(working)), working_is_current_(is_current) {}

PosixFileSystem::~PosixFileSystem() {
  for (const auto& [fd, settings] : raw_terminals_) (void)posix::set_terminal_settings(fd, settings);
  // The run is over: the lock its caller holds is the caller's again to end.
  for (int fd : parked_) (void)posix::close_handle(fd);
}

HostResult<DirectoryHandle> PosixFileSystem::open_working_directory() {
  if (working_is_current_) return directory_or_failure(posix::open_working_directory());
  if (!working_) return HostError{HostFailure::file_not_found, ""};
  return directory_or_failure(posix::open_directory(*working_));
}

HostResult<DirectoryHandle> PosixFileSystem::open_root(const std::string& path) {
  return directory_or_failure(posix::open_directory(path));
}

HostResult<DirectoryHandle> PosixFileSystem::open_directory(DirectoryHandle parent,
                                                            const std::string& name) {
  return directory_or_failure(posix::open_directory_in(parent, name));
}

HostResult<Done> PosixFileSystem::close_directory(DirectoryHandle directory) {
  auto closed = posix::close_handle(directory);
  if (!closed.ok()) return failure(closed.error, HostCall::close);
  return Done{};
}

HostResult<bool> PosixFileSystem::removed(DirectoryHandle directory) {
  struct statx st {};
  auto status = posix::stat_handle(directory, st);
  if (!status.ok()) return failure(status.error, HostCall::list);
  return st.stx_nlink == 0;
}

HostResult<EntryFacts> PosixFileSystem::describe_directory(DirectoryHandle directory) {
  struct statx st {};
  auto status = posix::stat_handle(directory, st);
  if (!status.ok()) return failure(status.error, HostCall::list);
  return facts_of(st);
}

HostResult<std::vector<HostEntry>> PosixFileSystem::read_directory(DirectoryHandle directory,
                                                                   const NameFilter& wanted,
                                                                   Facts facts) {
  auto listed = posix::read_directory_at(
      directory, [&wanted](const std::string& name) { return wanted(name); }, facts == Facts::yes);
  if (!listed.ok()) {
    HostError error = failure(listed.error, HostCall::list);
    // Its names could be read, and what they are could not be looked up.
    if (listed.value.status_failed && listed.error == EACCES) error.cause = HostCause::not_searchable;
    return error;
  }
  std::vector<HostEntry> entries;
  entries.reserve(listed.value.items.size());
  for (posix::DirectoryItem& item : listed.value.items) {
    HostEntry entry{std::move(item.name), std::nullopt};
    if (facts == Facts::yes) entry.facts = facts_of(item.status);
    entries.push_back(std::move(entry));
  }
  return entries;
}

HostResult<EntryFacts> PosixFileSystem::describe(DirectoryHandle directory,
                                                 const std::string& name) {
  struct statx st {};
  auto status = posix::stat_in(directory, name, st, false);
  if (!status.ok()) return failure(status.error, HostCall::open);
  return facts_of(st);
}

HostResult<std::string> PosixFileSystem::link_target(DirectoryHandle directory,
                                                     const std::string& name) {
  auto target = posix::read_link_in(directory, name);
  if (!target.ok()) return failure(target.error, HostCall::open);
  return target.value;
}

HostResult<HostHandle> PosixFileSystem::open(DirectoryHandle directory, const std::string& name,
                                             Access access, Links links, Blocking) {
  // No open waits: a named pipe that nobody writes to would hold the run in
  // open(), where no Ctrl-Break reaches it. It opens at once, and its reads
  // wait instead, a little at a time.
  int flags = access_flags(access) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (links == Links::not_followed) flags |= O_NOFOLLOW;
  auto fd = posix::open_in(directory, name, flags);
  if (fd.ok()) return fd.value;
  HostError error = failure(fd.error, HostCall::open);
  if (fd.error == ELOOP) {
    // A link not followed refuses the open; followed ones that never end.
    error.cause = links == Links::not_followed ? HostCause::symbolic_link : HostCause::link_loop;
  } else if (fd.error == ENXIO || fd.error == ENODEV) {
    // A pipe with nobody at its other end, a device without a driver.
    error.cause = HostCause::device;
  }
  return error;
}

HostResult<HostHandle> PosixFileSystem::look_at(DirectoryHandle directory, const std::string& name,
                                                Links links) {
  // A handle that only names the file: its data is not opened, so no lease
  // is broken, no watcher sees an open, and a pipe or device stays shut.
  int flags = O_PATH | O_CLOEXEC;
  if (links == Links::not_followed) flags |= O_NOFOLLOW;
  auto fd = posix::open_in(directory, name, flags);
  if (!fd.ok()) return failure(fd.error, HostCall::open);
  return fd.value;
}

HostResult<EntryFacts> PosixFileSystem::describe(HostHandle handle) {
  struct statx st {};
  auto status = posix::stat_handle(handle, st);
  if (!status.ok()) return failure(status.error, HostCall::read);
  return facts_of(st);
}

HostResult<Done> PosixFileSystem::may_open(HostHandle handle, Access access) {
  const int wanted = access == Access::read    ? R_OK
                     : access == Access::write ? W_OK
                                               : R_OK | W_OK;
  auto allowed = posix::access_handle(handle, wanted);
  if (!allowed.ok()) return failure(allowed.error, HostCall::open);
  return Done{};
}

HostResult<Done> PosixFileSystem::lock(HostHandle handle, LockKind kind) {
  auto locked = posix::lock_whole_file(handle, kind == LockKind::exclusive);
  if (locked.ok()) {
    // A shared lock goes beside a shared record lock of this very process,
    // which the close of this handle would end.
    if (kind == LockKind::shared) {
      auto in_the_way = posix::record_lock_in_the_way(handle);
      if (!in_the_way.ok()) return failure(in_the_way.error, HostCall::open);
      if (in_the_way.value.this_process) kept_open_.insert(handle);
    }
    return Done{};
  }
  HostError error = failure(locked.error, HostCall::open);
  if (error.failure == HostFailure::sharing_violation) {
    auto conflict = posix::conflicting_lock(handle);
    if (!conflict.ok()) return failure(conflict.error, HostCall::open);
    error.cause = conflict.value.shared ? HostCause::locked_shared : HostCause::locked_exclusive;
    // The program that started this one holds it, and handed the lock down
    // through exec: it stands in the way as any other program's does, and
    // must outlast the run.
    if (conflict.value.this_process) kept_open_.insert(handle);
  }
  return error;
}

HostResult<OthersLock> PosixFileSystem::others_lock(DirectoryHandle directory,
                                                    const std::string& name) {
  struct statx st {};
  auto status = posix::stat_in(directory, name, st, false);
  if (!status.ok()) return failure(status.error, HostCall::open);
  // One reading serves the run: a table of many locks costs its reading
  // once, not once for each file.
  if (!locks_ && !locks_error_) {
    auto table = posix::lock_table();
    if (!table.ok()) {
      locks_error_ = HostError{HostFailure::not_supported, "", cause_from_errno(table.error)};
    } else if (table.value.sight == posix::TableSight::this_namespace_only) {
      locks_error_ = HostError{HostFailure::not_supported, "", HostCause::partial_lock_table};
    } else if (table.value.sight == posix::TableSight::not_the_kernels) {
      locks_error_ = HostError{HostFailure::not_supported, "", HostCause::false_lock_table};
    } else {
      locks_ = std::move(table.value.locks);
    }
  }
  if (locks_error_) return *locks_error_;
  const dev_t device = makedev(st.stx_dev_major, st.stx_dev_minor);
  OthersLock others;
  // The program holds no lock of its own on a file it only looks at, so
  // every lock listed for the file is another's: one its parent took and
  // handed down with a descriptor or through exec among them.
  for (const posix::HeldLock& lock : *locks_) {
    if (lock.inode != st.stx_ino || lock.device != device) continue;
    if (lock.exclusive) {
      others.held = LockKind::exclusive;
      break;
    }
    others.held = LockKind::shared;
  }
  return others;
}

HostResult<std::size_t> PosixFileSystem::read(HostHandle handle, std::optional<std::uint64_t> offset,
                                              std::span<char> buffer) {
  const std::int64_t at = offset ? static_cast<std::int64_t>(*offset) : 0;
  auto got = posix::read_some(handle, buffer.data(), buffer.size(), offset ? &at : nullptr);
  if (!got.ok() && got.error == EAGAIN && !offset) {
    // A pipe or device with nothing to give yet. The wait is cut into
    // slices, and a signal ends one at once, so that the caller can heed a
    // Ctrl-Break while nothing comes.
    bool hung_up = false;
    auto ready = posix::readable_within(handle, kReadWaitMilliseconds, hung_up);
    if (!ready.ok()) return failure(ready.error, HostCall::read);
    if (!ready.value && !hung_up) return HostError{HostFailure::waiting, ""};
    got = posix::read_some(handle, buffer.data(), buffer.size(), nullptr);
    if (!got.ok() && got.error == EAGAIN) return HostError{HostFailure::waiting, ""};
  }
  if (!got.ok()) return failure(got.error, HostCall::read);
  return got.value;
}

HostResult<std::size_t> PosixFileSystem::write_at(HostHandle handle, std::uint64_t offset,
                                                  std::string_view bytes) {
  auto put = posix::write_at(handle, bytes.data(), bytes.size(), offset);
  if (!put.ok()) return failure(put.error, HostCall::write);
  return put.value;
}

HostResult<Done> PosixFileSystem::set_raw_mode(HostHandle handle) {
  if (raw_terminals_.contains(handle)) return Done{};
  auto terminal = posix::is_terminal(handle);
  if (!terminal.ok()) return failure(terminal.error, HostCall::read);
  if (!terminal.value) return Done{};
  termios settings{};
  if (auto got = posix::terminal_settings(handle, settings); !got.ok()) {
    return failure(got.error, HostCall::read);
  }
  termios raw = settings;
  ::cfmakeraw(&raw);
  if (auto set = posix::set_terminal_settings(handle, raw); !set.ok()) {
    return failure(set.error, HostCall::read);
  }
  raw_terminals_.emplace(handle, settings);
  return Done{};
}

HostResult<Done> PosixFileSystem::close(HostHandle handle) {
  if (auto raw = raw_terminals_.find(handle); raw != raw_terminals_.end()) {
    (void)posix::set_terminal_settings(handle, raw->second);
    raw_terminals_.erase(raw);
  }
  if (kept_open_.erase(handle) > 0) {
    // A record lock of this process ends at any close of its file: the
    // descriptor gives up the program's own locks and stays open until the
    // run ends.
    parked_.push_back(handle);
    auto unlocked = posix::unlock_whole_file(handle);
    if (!unlocked.ok()) return failure(unlocked.error, HostCall::close);
    return Done{};
  }
  auto closed = posix::close_handle(handle);
  if (!closed.ok()) return failure(closed.error, HostCall::close);
  return Done{};
}

HostResult<Done> PosixFileSystem::remove(DirectoryHandle directory, const std::string& name) {
  auto gone = posix::unlink_in(directory, name);
  if (!gone.ok()) return failure(gone.error, HostCall::remove);
  return Done{};
}

HostResult<Done> PosixFileSystem::remove_looked_at(HostHandle, DirectoryHandle directory,
                                                   const std::string& name) {
  // Linux removes by name only: between the look and this call, another
  // file put under the name would be the one that goes.
  return remove(directory, name);
}

HostError PosixFileSystem::create_failure(DirectoryHandle directory, int error) {
  HostError failed = failure(error, HostCall::create);
  // A file system may have room for bytes and none for another file.
  if (error == ENOSPC) {
    auto space = posix::free_space_at(directory);
    if (space.ok() && space.value.entries == 0u) failed.cause = HostCause::no_free_entries;
  }
  return failed;
}

HostResult<HostHandle> PosixFileSystem::create_unnamed(DirectoryHandle directory) {
  auto fd = posix::open_unnamed(directory);
  if (fd.ok()) return fd.value;
  if (posix::unnamed_unsupported(fd.error)) return HostError{HostFailure::not_supported, ""};
  return create_failure(directory, fd.error);
}

HostResult<Done> PosixFileSystem::name_unnamed(HostHandle handle, DirectoryHandle directory,
                                               const std::string& name) {
  auto linked = posix::link_unnamed(handle, directory, name);
  if (linked.ok()) return Done{};
  // A handle that cannot be named (no /proc, no capability to link it).
  if (posix::unnamed_unsupported(linked.error)) return HostError{HostFailure::not_supported, ""};
  return failure(linked.error, HostCall::create);
}

HostResult<HostHandle> PosixFileSystem::create_new(DirectoryHandle directory, const std::string& name) {
  auto fd = posix::create_in(directory, name);
  if (!fd.ok()) return create_failure(directory, fd.error);
  return fd.value;
}

HostResult<std::uint64_t> PosixFileSystem::free_bytes(const std::string& root) {
  auto free = posix::free_bytes(root);
  if (!free.ok()) return failure(free.error, HostCall::list);
  return free.value;
}

HostResult<Done> PosixFileSystem::may_change(DirectoryHandle directory) {
  auto allowed = posix::access_handle(directory, W_OK | X_OK);
  if (!allowed.ok()) return failure(allowed.error, HostCall::create);
  return Done{};
}

HostResult<Room> PosixFileSystem::room(DirectoryHandle directory) {
  auto space = posix::free_space_at(directory);
  if (!space.ok()) return failure(space.error, HostCall::list);
  return Room{space.value.blocks, space.value.block_size, space.value.entries};
}

HostResult<std::optional<std::uint64_t>> PosixFileSystem::file_size_limit() {
  auto limit = posix::file_size_limit();
  if (!limit.ok()) return failure(limit.error, HostCall::list);
  return limit.value;
}

std::string PosixFileSystem::join(const std::string& directory, const std::string& name) const {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// A name is removed whatever its file's permission bits say; they are the
// file's own and stay as they are.
HostResult<Done> PosixFileSystem::set_read_only(DirectoryHandle, const std::string&, ReadOnly) {
  return HostError{HostFailure::not_supported, ""};
}

}  // namespace zandrel
