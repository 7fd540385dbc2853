#include "platform/posix/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/posix/posix_host_failure.h"
#include "platform/posix/posix_syscalls.h"

namespace zandrel {

namespace {

HostError failure(int error, HostCall call, bool directory_exists = true) {
  return HostError{failure_from_errno(error, call, directory_exists), "", cause_from_errno(error)};
}

EntryFacts facts_of(const struct stat& st) {
  EntryFacts facts;
  facts.kind = S_ISREG(st.st_mode)   ? EntryKind::regular
               : S_ISDIR(st.st_mode) ? EntryKind::directory
               : S_ISLNK(st.st_mode) ? EntryKind::symbolic_link
               : S_ISCHR(st.st_mode) ? EntryKind::character_device
                                     : EntryKind::other;
  // No write permission bit at all is the read-only attribute.
  facts.read_only = (st.st_mode & 0222) == 0;
  facts.size = static_cast<std::uint64_t>(st.st_size);
  facts.modified = st.st_mtime;
  facts.identity = FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                                static_cast<std::uint64_t>(st.st_ino)};
  return facts;
}

int access_flags(Access access) {
  return access == Access::read ? O_RDONLY : access == Access::write ? O_WRONLY : O_RDWR;
}

// Temporary files are ".zandrel-" and six letters or digits: a name no DOS
// program can hold, so that no listing ever shows one.
constexpr std::string_view kTemporaryPrefix = ".zandrel-";
constexpr std::size_t kTemporarySuffix = 6;

bool is_temporary_name(const std::string& name) {
  if (name.size() != kTemporaryPrefix.size() + kTemporarySuffix ||
      name.compare(0, kTemporaryPrefix.size(), kTemporaryPrefix) != 0) {
    return false;
  }
  for (std::size_t i = kTemporaryPrefix.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

std::string fresh_temporary_name() {
  static constexpr char kLetters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  static std::mt19937_64 random{std::random_device{}()};
  std::string name(kTemporaryPrefix);
  for (std::size_t i = 0; i < kTemporarySuffix; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

// Removes `name` where it stands; a name already free is no failure.
posix::Status clear_name(int directory, const std::string& name) {
  auto gone = posix::unlink_in(directory, name);
  if (!gone.ok() && gone.error == ENOENT) return posix::Status{};
  return gone;
}

}  // namespace

PosixFileSystem::PosixFileSystem(std::optional<std::string> working, bool is_current)
    : working_(std::move(working)), working_is_current_(is_current) {}

PosixFileSystem::~PosixFileSystem() {
  for (const auto& [fd, settings] : raw_terminals_) (void)posix::set_terminal_settings(fd, settings);
}

HostResult<DirectoryHandle> PosixFileSystem::open_working_directory() {
  if (!working_) return HostError{HostFailure::path_not_found, ""};
  auto opened = working_is_current_ ? posix::open_working_directory() : posix::open_directory(*working_);
  if (!opened.ok()) return failure(opened.error, HostCall::list, false);
  return opened.value;
}

HostResult<DirectoryHandle> PosixFileSystem::open_directory(const std::string& path) {
  auto opened = posix::open_directory(path);
  if (!opened.ok()) return failure(opened.error, HostCall::list, false);
  return opened.value;
}

void PosixFileSystem::close_directory(DirectoryHandle directory) {
  (void)posix::close_handle(directory);
}

bool PosixFileSystem::removed(DirectoryHandle directory) {
  struct stat st {};
  return !posix::stat_in(directory, ".", st, true).ok() || st.st_nlink == 0;
}

HostResult<std::vector<NamedEntry>> PosixFileSystem::read_directory(DirectoryHandle directory,
                                                                    const NameFilter& wanted,
                                                                    Facts facts) {
  auto listed = posix::read_directory_at(
      directory,
      [](const std::string& name, void* filter) {
        return (*static_cast<const NameFilter*>(filter))(name);
      },
      const_cast<NameFilter*>(&wanted), facts == Facts::yes);
  if (!listed.ok()) return failure(listed.error, HostCall::list);
  std::vector<NamedEntry> entries;
  entries.reserve(listed.value.size());
  for (posix::EntryStatus& item : listed.value) {
    NamedEntry entry{std::move(item.name), std::nullopt};
    if (item.known) entry.facts = facts_of(item.status);
    entries.push_back(std::move(entry));
  }
  return entries;
}

HostResult<EntryFacts> PosixFileSystem::describe(DirectoryHandle directory,
                                                 const std::string& name) {
  struct stat st {};
  auto status = posix::stat_in(directory, name, st, false);
  if (!status.ok()) return failure(status.error, HostCall::open, status.error != ENOTDIR);
  return facts_of(st);
}

HostResult<HostHandle> PosixFileSystem::open(DirectoryHandle directory, const std::string& name,
                                             Access access, Links links, Blocking blocking) {
  int flags = access_flags(access) | O_CLOEXEC | O_NOCTTY;
  if (links == Links::not_followed) flags |= O_NOFOLLOW;
  if (blocking == Blocking::never) flags |= O_NONBLOCK;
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
  struct stat st {};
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
  if (locked.ok()) return Done{};
  HostError error = failure(locked.error, HostCall::open);
  if (error.failure == HostFailure::sharing_violation) {
    error.cause = posix::conflicting_lock_is_shared(handle) ? HostCause::locked_shared
                                                            : HostCause::locked_exclusive;
  }
  return error;
}

std::optional<LockKind> PosixFileSystem::others_lock(HostHandle handle) {
  struct stat st {};
  if (!posix::stat_handle(handle, st).ok()) return std::nullopt;
  std::optional<LockKind> held;
  for (const posix::HeldLock& lock : posix::locks_of_others(st.st_dev, st.st_ino)) {
    if (lock.exclusive) return LockKind::exclusive;
    held = LockKind::shared;
  }
  return held;
}

HostResult<std::size_t> PosixFileSystem::read(HostHandle handle, std::span<char> buffer) {
  auto got = posix::read_some(handle, buffer.data(), buffer.size());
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
  if (!posix::is_terminal(handle) || raw_terminals_.contains(handle)) return Done{};
  termios settings{};
  if (!posix::terminal_settings(handle, settings).ok()) {
    return HostError{HostFailure::hardware_fault, ""};
  }
  termios raw = settings;
  ::cfmakeraw(&raw);
  if (!posix::set_terminal_settings(handle, raw).ok()) {
    return HostError{HostFailure::hardware_fault, ""};
  }
  raw_terminals_.emplace(handle, settings);
  return Done{};
}

HostResult<Done> PosixFileSystem::close(HostHandle handle) {
  if (auto raw = raw_terminals_.find(handle); raw != raw_terminals_.end()) {
    (void)posix::set_terminal_settings(handle, raw->second);
    raw_terminals_.erase(raw);
  }
  auto closed = posix::close_handle(handle);
  if (!closed.ok()) return failure(closed.error, HostCall::close);
  return Done{};
}

HostResult<Done> PosixFileSystem::remove(DirectoryHandle directory, const std::string& name,
                                         const std::optional<FileIdentity>& only) {
  if (only) {
    // Linux removes by name only: the name is looked at, then removed.
    auto facts = describe(directory, name);
    if (!facts.ok()) return facts.error();
    if (!(facts.value().identity == *only)) {
      return HostError{HostFailure::file_not_found, "", HostCause::replaced};
    }
  }
  auto gone = posix::unlink_in(directory, name);
  if (!gone.ok()) return failure(gone.error, HostCall::remove);
  return Done{};
}

void PosixFileSystem::remove_dead_temporaries(int directory, bool& removable) {
  auto listed = posix::read_directory_at(
      directory, [](const std::string& name, void*) { return is_temporary_name(name); }, nullptr,
      false);
  if (!listed.ok()) return;
  for (const posix::EntryStatus& entry : listed.value) {
    // A live run holds a lock on the temporary file it writes; one that
    // can be locked was left by a run that died.
    auto fd = posix::open_in(directory, entry.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (!fd.ok()) continue;
    struct stat st {};
    const bool dead = posix::stat_handle(fd.value, st).ok() && S_ISREG(st.st_mode) &&
                      posix::lock_exclusive_flock(fd.value).ok();
    if (dead) {
      auto gone = posix::unlink_in(directory, entry.name);
      if (!gone.ok() && gone.error != ENOENT) removable = false;
    }
    (void)posix::close_handle(fd.value);
  }
}

HostResult<FileIdentity> PosixFileSystem::write_whole(DirectoryHandle directory,
                                                      const std::string& name,
                                                      std::string_view content) {
  // A file without a name is written whole and only then named: a run cut
  // short at any moment leaves neither a partial file nor a temporary one.
  auto unnamed = posix::open_unnamed(directory);
  if (!unnamed.ok()) {
    if (posix::unnamed_unsupported(unnamed.error)) {
      return write_through_temporary(directory, name, content);
    }
    return failure(unnamed.error, HostCall::create);
  }
  auto written = posix::write_all(unnamed.value, content.data(), content.size());
  struct stat st {};
  if (written.ok()) written = posix::stat_handle(unnamed.value, st);
  posix::Status cleared;
  posix::Status linked{written.error};
  if (written.ok()) {
    // The old name goes first, so that a symbolic link there is replaced
    // and not followed; a name made again meanwhile is taken away again.
    for (int attempt = 0; attempt < 3; ++attempt) {
      cleared = clear_name(directory, name);
      if (!cleared.ok()) break;
      linked = posix::link_unnamed(unnamed.value, directory, name);
      if (linked.error != EEXIST) break;
    }
  }
  auto closed = posix::close_handle(unnamed.value);
  if (!cleared.ok()) return failure(cleared.error, HostCall::create);
  if (linked.ok() && !closed.ok()) linked = closed;
  if (linked.ok()) return facts_of(st).identity;
  // A handle that cannot be named (no /proc, no capability to link it)
  // leaves the named way; every other failure is the answer.
  if (written.ok() && (linked.error == EPERM || linked.error == ENOENT)) {
    return write_through_temporary(directory, name, content);
  }
  return failure(linked.error, HostCall::create);
}

HostResult<FileIdentity> PosixFileSystem::write_through_temporary(int directory,
                                                                  const std::string& name,
                                                                  std::string_view content) {
  // A temporary file, renamed over the name once written. A run that died
  // left its own behind: it is cleared away first. Where nothing can be
  // removed, no temporary file is made, for it could never go again.
  bool removable = true;
  remove_dead_temporaries(directory, removable);
  if (auto cleared = clear_name(directory, name); !cleared.ok()) {
    return failure(cleared.error, HostCall::create);
  }
  if (!removable || posix::append_only(directory)) {
    return HostError{HostFailure::access_denied, "", HostCause::append_only};
  }
  std::string temporary;
  posix::Sys<int> fd{-1, EEXIST};
  for (int attempt = 0; attempt < 100 && fd.error == EEXIST; ++attempt) {
    temporary = fresh_temporary_name();
    fd = posix::open_in(directory, temporary, O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC,
                        0666);
  }
  if (!fd.ok()) return failure(fd.error, HostCall::create);
  // Held while it is written, so that no other run takes it for a dead
  // run's file.
  auto written = posix::lock_whole_file(fd.value, true);
  if (written.ok()) written = posix::write_all(fd.value, content.data(), content.size());
  struct stat st {};
  if (written.ok()) written = posix::stat_handle(fd.value, st);
  // Renaming over the old name replaces a symbolic link there instead of
  // writing through it.
  posix::Status renamed{written.error};
  if (written.ok()) renamed = posix::rename_in(directory, temporary, name);
  auto closed = posix::close_handle(fd.value);
  if (!renamed.ok()) {
    (void)posix::unlink_in(directory, temporary);
    return failure(renamed.error, HostCall::create);
  }
  if (!closed.ok()) return failure(closed.error, HostCall::create);
  return facts_of(st).identity;
}

HostResult<std::uint64_t> PosixFileSystem::free_bytes(const std::string& root) {
  auto free = posix::free_bytes(root);
  if (!free.ok()) return failure(free.error, HostCall::list);
  return free.value;
}

std::string PosixFileSystem::join(const std::string& directory, const std::string& name) const {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

}  // namespace zandrel
