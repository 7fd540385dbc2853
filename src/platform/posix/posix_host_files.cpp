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

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::string join(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// Splits "C:\NET\17.MSG" into its drive and its non-empty components.
bool split_full_path(const std::string& full_path, char& drive,
                     std::vector<std::string>& components) {
  if (full_path.size() < 2 || full_path[1] != ':') return false;
  drive = full_path[0];
  if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
  std::string component;
  for (std::size_t i = 2; i <= full_path.size(); ++i) {
    if (i == full_path.size() || is_separator(full_path[i])) {
      if (!component.empty()) components.push_back(component);
      component.clear();
    } else {
      component += full_path[i];
    }
  }
  return true;
}

HostError failure(int error, HostCall call, std::string host_path,
                  bool directory_exists = true) {
  return HostError{failure_from_errno(error, call, directory_exists),
                   std::move(host_path)};
}

}  // namespace

PosixHostFiles::PosixHostFiles(const HostSettings& settings)
    : drives_(drives_from_settings(settings)) {}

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

char PosixHostFiles::current_drive() const { return drives_.current_drive; }

std::optional<std::string> PosixHostFiles::current_directory(char drive) const {
  return drives_.directory_of(drive);
}

std::string PosixHostFiles::Location::path() const {
  return name.empty() ? directory : join(directory, name);
}

DirectoryIndex* PosixHostFiles::load(const std::string& directory, int& error) {
  auto names = posix::read_directory(directory);
  if (!names.ok()) {
    error = names.error;
    directories_.erase(directory);
    return nullptr;
  }
  auto [at, inserted] =
      directories_.insert_or_assign(directory, DirectoryIndex(std::move(names.value)));
  (void)inserted;
  return &at->second;
}

PosixHostFiles::Lookup PosixHostFiles::look_up(const std::string& directory,
                                              const std::string& name,
                                              std::string& host_name) {
  int error = 0;
  auto cached = directories_.find(directory);
  DirectoryIndex* index = cached != directories_.end() ? &cached->second : nullptr;
  if (index != nullptr && index->find(name)) {
    host_name = *index->find(name);
    return Lookup::found;
  }
  // Not read yet, or a cached miss, which may be stale: the disk decides.
  index = load(directory, error);
  if (index != nullptr) {
    auto hit = index->find(name);
    if (!hit) return Lookup::missing;
    host_name = *hit;
    return Lookup::found;
  }
  if (error == ENOENT || error == ENOTDIR) return Lookup::no_directory;
  // An unreadable but searchable directory: only the exact name can be
  // found.
  struct stat st {};
  auto status = posix::stat_path(join(directory, name), st, false);
  host_name = name;
  if (status.ok()) return Lookup::found;
  return status.error == ENOTDIR ? Lookup::no_directory : Lookup::missing;
}

HostResult<PosixHostFiles::Location> PosixHostFiles::locate(
    const std::string& full_path) {
  // Message files come one directory at a time: the walk to the last
  // directory serves the next name in it as well.
  const std::size_t cut = full_path.find_last_of("\\/");
  if (cut != std::string::npos && cut + 1 < full_path.size() &&
      full_path.compare(0, cut + 1, last_directory_) == 0 && cut + 1 == last_directory_.size()) {
    Location location;
    location.directory = last_host_directory_;
    std::string host_name;
    const std::string name = full_path.substr(cut + 1);
    switch (look_up(location.directory, name, host_name)) {
      case Lookup::found:
        location.name = host_name;
        location.found = true;
        return location;
      case Lookup::missing:
        location.name = name;
        return location;
      case Lookup::no_directory:
        break;  // walk again
    }
  }
  char drive = 0;
  std::vector<std::string> components;
  if (!split_full_path(full_path, drive, components)) {
    return HostError{HostFailure::bad_name, ""};
  }
  const auto& root = drives_.root(drive);
  if (!root) return HostError{HostFailure::unknown_unit, ""};
  Location location;
  location.directory = *root;
  if (components.empty()) {
    location.found = true;
    return location;
  }
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    std::string host_name;
    if (look_up(location.directory, components[i], host_name) != Lookup::found) {
      return HostError{HostFailure::path_not_found,
                       join(location.directory, components[i])};
    }
    location.directory = join(location.directory, host_name);
  }
  if (cut != std::string::npos && cut + 1 < full_path.size()) {
    last_directory_ = full_path.substr(0, cut + 1);
    last_host_directory_ = location.directory;
  }
  std::string host_name;
  switch (look_up(location.directory, components.back(), host_name)) {
    case Lookup::found:
      location.name = host_name;
      location.found = true;
      break;
    case Lookup::missing:
      location.name = components.back();
      break;
    case Lookup::no_directory:
      return HostError{HostFailure::path_not_found,
                       join(location.directory, components.back())};
  }
  return location;
}

HostResult<std::string> PosixHostFiles::locate_directory(
    const std::string& full_dir) {
  auto location = locate(full_dir);
  if (!location.ok()) return location.error();
  if (!location.value().found) {
    return HostError{HostFailure::path_not_found, location.value().path()};
  }
  return location.value().path();
}

HostResult<HostHandle> PosixHostFiles::open(const std::string& full_path,
                                            Access access, OpenKind kind) {
  auto located = locate(full_path);
  if (!located.ok()) return located.error();
  const std::string path = located.value().path();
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
      return HostError{HostFailure::access_denied, path};
    }
    // The lookup may have been served from the cache: whether the directory
    // itself is gone decides between a missing file and a missing path.
    struct stat directory {};
    const bool directory_exists =
        fd.error != ENOENT ||
        posix::stat_path(located.value().directory, directory, true).ok();
    return failure(fd.error, HostCall::open, path, directory_exists);
  }
  auto refuse = [&](HostFailure why) -> HostResult<HostHandle> {
    (void)posix::close_handle(fd.value);
    return HostError{why, path};
  };
  struct stat st {};
  if (auto status = posix::stat_handle(fd.value, st); !status.ok()) {
    return refuse(failure_from_errno(status.error, HostCall::open));
  }
  if (S_ISDIR(st.st_mode)) return refuse(HostFailure::access_denied);
  if (kind == OpenKind::message && !S_ISREG(st.st_mode)) {
    return refuse(HostFailure::access_denied);
  }
  if (S_ISREG(st.st_mode)) {
    // No write permission bit at all is the read-only attribute, which
    // holds for root as well.
    if (access != Access::read && (st.st_mode & 0222) == 0) {
      return refuse(HostFailure::access_denied);
    }
    if (auto status = posix::lock_whole_file(fd.value, access != Access::read);
        !status.ok()) {
      return refuse(failure_from_errno(status.error, HostCall::open));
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
  auto located = locate(full_path);
  if (!located.ok()) return located.error().host_path;
  return located.value().path();
}

HostResult<Done> PosixHostFiles::remove(const std::string& full_path) {
  auto located = locate(full_path);
  if (!located.ok()) return located.error();
  const Location& location = located.value();
  if (!location.found) return HostError{HostFailure::file_not_found, location.path()};
  if (auto status = posix::unlink_path(location.path()); !status.ok()) {
    return failure(status.error, HostCall::remove, location.path());
  }
  if (auto cached = directories_.find(location.directory); cached != directories_.end()) {
    cached->second.erase(location.name);
  }
  return Done{};
}

HostResult<std::vector<DirEntry>> PosixHostFiles::list_directory(
    const std::string& full_dir) {
  auto directory = locate_directory(full_dir);
  if (!directory.ok()) return directory.error();
  const std::string& path = directory.value();
  // The listing reads the directory afresh; the index it leaves serves every
  // later lookup in it.
  auto listed = posix::read_directory_status(path);
  if (!listed.ok()) {
    directories_.erase(path);
    return failure(listed.error, HostCall::list, path, listed.error != ENOENT);
  }
  std::vector<DirEntry> entries;
  std::vector<std::string> names;
  entries.reserve(listed.value.size());
  names.reserve(listed.value.size());
  for (posix::EntryStatus& item : listed.value) {
    DirEntry entry;
    if (item.known) {
      entry.directory = S_ISDIR(item.status.st_mode);
      entry.size = static_cast<std::uint64_t>(item.status.st_size);
      entry.modified = item.status.st_mtime;
    }
    names.push_back(item.name);
    entry.name = std::move(item.name);
    entries.push_back(std::move(entry));
  }
  directories_.insert_or_assign(path, DirectoryIndex(std::move(names)));
  return entries;
}

HostResult<Done> PosixHostFiles::replace_file(const std::string& full_path,
                                              std::string_view content) {
  auto located = locate(full_path);
  if (!located.ok()) return located.error();
  const Location& location = located.value();
  std::string temporary = join(location.directory, ".zandrel-XXXXXX");
  auto fd = posix::make_temporary(temporary);
  if (!fd.ok()) return failure(fd.error, HostCall::create, location.directory);
  auto written = posix::write_all(fd.value, content.data(), content.size());
  auto closed = posix::close_handle(fd.value);
  // Renaming over the old name replaces a symbolic link there instead of
  // writing through it.
  posix::Status renamed;
  if (written.ok() && closed.ok()) {
    renamed = posix::rename_path(temporary, location.path());
  }
  if (!written.ok() || !closed.ok() || !renamed.ok()) {
    (void)posix::unlink_path(temporary);
    int error = !written.ok() ? written.error : !closed.ok() ? closed.error : renamed.error;
    return failure(error, HostCall::create, location.path());
  }
  if (auto cached = directories_.find(location.directory); cached != directories_.end()) {
    cached->second.add(location.name);
  }
  return Done{};
}

HostResult<std::uint64_t> PosixHostFiles::free_bytes(char drive) {
  const auto& root = drives_.root(drive);
  if (!root) return HostError{HostFailure::unknown_unit, ""};
  auto free = posix::free_bytes(*root);
  if (!free.ok()) return failure(free.error, HostCall::list, *root);
  return free.value;
}

}  // namespace zandrel
