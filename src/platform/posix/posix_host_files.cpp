#include "platform/posix/posix_host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_drives.h"
#include "platform/posix/posix_host_failure.h"
#include "platform/posix/posix_syscalls.h"

namespace zandrel {

namespace {

HostError failure(int error, HostCall call, std::string host_path,
                  bool directory_exists = true) {
  return HostError{failure_from_errno(error, call, directory_exists),
                   std::move(host_path), cause_from_errno(error)};
}

}  // namespace

PosixHostFiles::PosixHostFiles(const HostSettings& settings)
    : walk_(*this, drives_from_settings(settings)) {}

PosixHostFiles::~PosixHostFiles() {
  while (!open_.empty()) (void)close(open_.begin()->first);
  for (const auto& [path, fd] : directory_handles_) (void)posix::close_handle(fd);
}

int PosixHostFiles::directory_handle(const std::string& directory) {
  auto known = directory_handles_.find(directory);
  if (known != directory_handles_.end()) return known->second;
  auto opened = posix::open_directory_handle(directory);
  const int fd = opened.ok() ? opened.value : -1;
  if (fd >= 0) directory_handles_.emplace(directory, fd);
  return fd;
}

char PosixHostFiles::current_drive() const { return walk_.drives().current_drive; }

std::optional<std::string> PosixHostFiles::current_directory(char drive) const {
  return walk_.drives().directory_of(drive);
}

HostResult<std::vector<std::string>> PosixHostFiles::read_names(
    const std::string& directory) {
  auto names = posix::read_directory(directory);
  if (!names.ok()) {
    return HostError{failure_from_errno(names.error, HostCall::list, false), directory};
  }
  return std::move(names.value);
}

HostResult<bool> PosixHostFiles::entry_exists(const std::string& path) {
  struct stat st {};
  auto status = posix::stat_path(path, st, false);
  if (status.error == ENOTDIR) return HostError{HostFailure::path_not_found, path};
  if (status.error == EACCES) {
    return HostError{HostFailure::access_denied, path, HostCause::permission_denied};
  }
  return status.ok();
}

std::string PosixHostFiles::join(const std::string& directory,
                                 const std::string& name) const {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

HostResult<HostHandle> PosixHostFiles::open(const std::string& full_path,
                                            Access access, OpenKind kind) {
  auto located = walk_.locate(full_path);
  if (!located.ok()) return located.error();
  const std::string path = located.value().path;
  if (!located.value().found) return HostError{HostFailure::file_not_found, path};

  int flags = O_CLOEXEC | O_NOCTTY;
  flags |= access == Access::read    ? O_RDONLY
           : access == Access::write ? O_WRONLY
                                     : O_RDWR;
  // A message file must not send the write elsewhere, nor block the run on
  // a pipe that nobody writes.
  if (kind == OpenKind::message) flags |= O_NOFOLLOW | O_NONBLOCK;
  // Message files are opened in a handle on their directory, which spares
  // the walk from the root for each of them: they are the files of the
  // directory that was listed, even when it is renamed meanwhile.
  const int directory = kind == OpenKind::message && !located.value().name.empty()
                            ? directory_handle(located.value().directory)
                            : -1;
  auto fd = directory >= 0 ? posix::open_in(directory, located.value().name, flags)
                           : posix::open_file(path, flags);
  if (!fd.ok()) {
    if (kind == OpenKind::message && (fd.error == ENXIO || fd.error == ENODEV)) {
      return HostError{HostFailure::access_denied, path, HostCause::device};
    }
    // The lookup may have been served from the cache: whether the directory
    // itself is gone decides between a missing file and a missing path.
    struct stat directory {};
    const bool directory_exists =
        fd.error != ENOENT ||
        posix::stat_path(located.value().directory, directory, true).ok();
    HostError refused = failure(fd.error, HostCall::open, path, directory_exists);
    // A message file's own link is refused, not followed; any other name's
    // links are followed, and ELOOP then means they never end.
    if (fd.error == ELOOP && kind != OpenKind::message) refused.cause = HostCause::link_loop;
    return refused;
  }
  auto refuse = [&](HostFailure why, HostCause cause) -> HostResult<HostHandle> {
    (void)posix::close_handle(fd.value);
    return HostError{why, path, cause};
  };
  struct stat st {};
  if (auto status = posix::stat_handle(fd.value, st); !status.ok()) {
    return refuse(failure_from_errno(status.error, HostCall::open), cause_from_errno(status.error));
  }
  if (S_ISDIR(st.st_mode)) return refuse(HostFailure::access_denied, HostCause::directory);
  if (kind == OpenKind::message && !S_ISREG(st.st_mode)) {
    return refuse(HostFailure::access_denied, HostCause::device);
  }
  if (S_ISREG(st.st_mode)) {
    // No write permission bit at all is the read-only attribute, which
    // holds for root as well.
    if (access != Access::read && (st.st_mode & 0222) == 0) {
      return refuse(HostFailure::access_denied, HostCause::read_only_file);
    }
    if (auto status = posix::lock_whole_file(fd.value, access != Access::read);
        !status.ok()) {
      const HostFailure why = failure_from_errno(status.error, HostCall::open);
      HostCause cause = cause_from_errno(status.error);
      if (why == HostFailure::sharing_violation) {
        cause = posix::conflicting_lock_is_shared(fd.value) ? HostCause::locked_shared
                                                            : HostCause::locked_exclusive;
      }
      return refuse(why, cause);
    }
  }
  OpenFile file;
  file.fd = fd.value;
  file.access = access;
  file.host_path = path;
  open_.emplace(fd.value, std::move(file));
  return fd.value;
}

HostResult<bool> PosixHostFiles::is_character_device(HostHandle handle) {
  auto& file = open_.at(handle);
  struct stat st {};
  if (auto status = posix::stat_handle(file.fd, st); !status.ok()) {
    return failure(status.error, HostCall::read, file.host_path);
  }
  return S_ISCHR(st.st_mode);
}

HostResult<Done> PosixHostFiles::set_raw_mode(HostHandle handle) {
  auto& file = open_.at(handle);
  if (!::isatty(file.fd) || file.saved_terminal) return Done{};
  termios settings {};
  if (::tcgetattr(file.fd, &settings) != 0) {
    return HostError{HostFailure::hardware_fault, file.host_path};
  }
  termios raw = settings;
  ::cfmakeraw(&raw);
  if (::tcsetattr(file.fd, TCSANOW, &raw) != 0) {
    return HostError{HostFailure::hardware_fault, file.host_path};
  }
  file.saved_terminal = settings;
  return Done{};
}

HostResult<std::size_t> PosixHostFiles::read(HostHandle handle,
                                             std::span<char> buffer) {
  auto& file = open_.at(handle);
  auto got = posix::read_some(file.fd, buffer.data(), buffer.size());
  if (!got.ok()) return failure(got.error, HostCall::read, file.host_path);
  return got.value;
}

HostResult<Done> PosixHostFiles::seek(HostHandle handle, std::uint64_t offset) {
  open_.at(handle).position = offset;
  return Done{};
}

HostResult<std::size_t> PosixHostFiles::write(HostHandle handle,
                                              std::string_view bytes) {
  auto& file = open_.at(handle);
  if (file.access == Access::read) {
    return HostError{HostFailure::access_denied, file.host_path};
  }
  auto put = posix::write_at(file.fd, bytes.data(), bytes.size(), file.position);
  if (!put.ok()) return failure(put.error, HostCall::write, file.host_path);
  file.position += put.value;
  return put.value;
}

HostResult<Done> PosixHostFiles::close(HostHandle handle) {
  auto at = open_.find(handle);
  if (at == open_.end()) return Done{};
  OpenFile file = std::move(at->second);
  open_.erase(at);
  if (file.saved_terminal) (void)::tcsetattr(file.fd, TCSANOW, &*file.saved_terminal);
  if (auto status = posix::close_handle(file.fd); !status.ok()) {
    return failure(status.error, HostCall::close, file.host_path);
  }
  return Done{};
}

std::string PosixHostFiles::host_path(HostHandle handle) const {
  auto at = open_.find(handle);
  return at == open_.end() ? std::string() : at->second.host_path;
}

std::string PosixHostFiles::host_path(const std::string& full_path) {
  return walk_.host_path(full_path);
}

HostResult<Done> PosixHostFiles::remove(const std::string& full_path) {
  auto located = walk_.locate(full_path);
  if (!located.ok()) return located.error();
  const Location& location = located.value();
  if (!location.found) return HostError{HostFailure::file_not_found, location.path};
  if (auto status = posix::unlink_path(location.path); !status.ok()) {
    return failure(status.error, HostCall::remove, location.path);
  }
  walk_.removed(location);
  return Done{};
}

HostResult<std::vector<DirEntry>> PosixHostFiles::list_directory(
    const std::string& full_dir, const EntryFilter& wanted) {
  auto directory = walk_.locate_directory(full_dir);
  if (!directory.ok()) return directory.error();
  const std::string& path = directory.value();
  auto opened = posix::open_directory(path);
  if (!opened.ok()) {
    walk_.forget(path);
    return failure(opened.error, HostCall::list, path, opened.error != ENOENT);
  }
  // The listing reads the directory afresh; the index it leaves serves every
  // later lookup in it.
  auto listed = posix::read_directory_at(
      opened.value,
      [](const std::string& name, void* filter) {
        return (*static_cast<const EntryFilter*>(filter))(name);
      },
      const_cast<EntryFilter*>(&wanted));
  if (!listed.ok()) {
    (void)posix::close_handle(opened.value);
    walk_.forget(path);
    return failure(listed.error, HostCall::list, path);
  }
  // The message files of this listing are opened through this handle: they
  // are the files of the directory that was listed, even when it is renamed
  // or replaced by a symbolic link before they are flagged.
  if (auto known = directory_handles_.find(path); known != directory_handles_.end()) {
    (void)posix::close_handle(known->second);
    known->second = opened.value;
  } else {
    directory_handles_.emplace(path, opened.value);
  }
  std::vector<DirEntry> entries;
  std::vector<std::string> names;
  entries.reserve(listed.value.size());
  names.reserve(listed.value.size());
  for (const posix::EntryStatus& item : listed.value) {
    DirEntry entry;
    entry.name = item.name;
    names.push_back(item.name);
    if (item.known) {
      entry.directory = S_ISDIR(item.status.st_mode);
      entry.size = static_cast<std::uint64_t>(item.status.st_size);
      entry.modified = item.status.st_mtime;
    }
    entries.push_back(std::move(entry));
  }
  // The walk keeps the names listed. Every spelling of a listed name is
  // listed too (DOS names and patterns do not see letter case), so each
  // message file is found among them; any other name misses and is looked
  // up on the disk again, as every cached miss is.
  walk_.refresh(path, std::move(names));
  return entries;
}

HostResult<Done> PosixHostFiles::replace_file(const std::string& full_path,
                                              std::string_view content) {
  auto located = walk_.locate(full_path);
  if (!located.ok()) return located.error();
  const Location& location = located.value();
  const std::string& target = location.path;
  // Whatever goes wrong, the old file of that name must not stand in for
  // the new one: it goes, and the cache forgets it.
  auto refuse = [&](int error) -> HostResult<Done> {
    (void)posix::unlink_path(target);
    walk_.removed(location);
    return failure(error, HostCall::create, target);
  };
  auto remember = [&]() -> HostResult<Done> {
    walk_.added(location);
    return Done{};
  };

  // A file without a name is written whole and only then named: a run cut
  // short at any moment leaves neither a partial file nor a temporary one.
  auto unnamed = posix::open_unnamed(location.directory);
  if (unnamed.ok()) {
    auto written = posix::write_all(unnamed.value, content.data(), content.size());
    posix::Status linked{written.error};
    if (written.ok()) {
      // The old name goes first, so that a symbolic link there is replaced
      // and not followed; a name made again meanwhile is taken away again.
      for (int attempt = 0; attempt < 3; ++attempt) {
        auto gone = posix::unlink_path(target);
        if (!gone.ok() && gone.error != ENOENT) {
          linked = gone;
          break;
        }
        linked = posix::link_unnamed(unnamed.value, target);
        if (linked.error != EEXIST) break;
      }
    }
    auto closed = posix::close_handle(unnamed.value);
    if (linked.ok() && !closed.ok()) linked = closed;
    if (linked.ok()) return remember();
    // A handle that cannot be named (no /proc, no capability to link it)
    // leaves the named way below; every other failure is the answer.
    if (!written.ok() || (linked.error != EPERM && linked.error != ENOENT)) {
      return refuse(linked.error);
    }
  } else if (!posix::unnamed_unsupported(unnamed.error)) {
    return refuse(unnamed.error);
  }

  std::string temporary = join(location.directory, ".zandrel-XXXXXX");
  auto fd = posix::make_temporary(temporary);
  if (!fd.ok()) return refuse(fd.error);
  auto written = posix::write_all(fd.value, content.data(), content.size());
  auto closed = posix::close_handle(fd.value);
  // Renaming over the old name replaces a symbolic link there instead of
  // writing through it.
  posix::Status renamed;
  if (written.ok() && closed.ok()) {
    renamed = posix::rename_path(temporary, target);
  }
  if (!written.ok() || !closed.ok() || !renamed.ok()) {
    (void)posix::unlink_path(temporary);
    return refuse(!written.ok() ? written.error : !closed.ok() ? closed.error : renamed.error);
  }
  return remember();
}

HostResult<std::uint64_t> PosixHostFiles::free_bytes(char drive) {
  const auto& root = walk_.drives().root(drive);
  if (!root) return HostError{HostFailure::unknown_unit, ""};
  auto free = posix::free_bytes(*root);
  if (!free.ok()) return failure(free.error, HostCall::list, *root);
  return free.value;
}

}  // namespace zandrel
