#include "platform/dos_files.h"

#include <utility>

namespace zandrel {

namespace {

HostError refusal(HostFailure failure, std::string path, HostCause cause) {
  return HostError{failure, std::move(path), cause};
}

}  // namespace

DosFiles::DosFiles(HostFileSystem& host, DriveTable drives)
    : host_(host), walk_(*this, std::move(drives)) {
  // CONFIG.DOG, DIRFILE and the temporary files beside it are reached
  // through this handle on the directory the run started in, never by its
  // name, which another program may have given to another directory since.
  if (const auto& working = walk_.drives().working_directory) {
    auto opened = host_.open_working_directory();
    if (opened.ok()) directories_.emplace(*working, opened.value());
  }
}

DosFiles::DosFiles(std::unique_ptr<HostFileSystem> host, DriveTable drives)
    : DosFiles(*host, std::move(drives)) {
  owned_ = std::move(host);
}

DosFiles::~DosFiles() {
  while (!open_.empty()) (void)close(open_.begin()->first);
  for (const auto& [path, directory] : directories_) host_.close_directory(directory);
}

HostError DosFiles::shown(HostError error) const {
  error.host_path = host_.shown(error.host_path);
  return error;
}

DirectoryHandle DosFiles::directory_handle(const std::string& directory) {
  if (auto known = directories_.find(directory); known != directories_.end()) return known->second;
  auto opened = host_.open_directory(directory);
  if (!opened.ok()) return -1;
  directories_.emplace(directory, opened.value());
  return opened.value();
}

HostResult<std::vector<std::string>> DosFiles::read_names(const std::string& directory) {
  // A directory held by a handle is read through it; any other is opened
  // for the one read.
  const auto known = directories_.find(directory);
  DirectoryHandle handle = -1;
  if (known != directories_.end()) {
    handle = known->second;
  } else {
    auto opened = host_.open_directory(directory);
    if (!opened.ok()) {
      HostError error = opened.error();
      error.host_path = directory;
      return error;
    }
    handle = opened.value();
  }
  auto entries = host_.read_directory(handle, [](std::string_view) { return true; },
                                      HostFileSystem::Facts::no);
  if (known == directories_.end()) host_.close_directory(handle);
  if (!entries.ok()) return entries.error();
  std::vector<std::string> names;
  names.reserve(entries.value().size());
  for (NamedEntry& entry : entries.value()) names.push_back(std::move(entry.name));
  return names;
}

HostResult<bool> DosFiles::entry_exists(const std::string& directory, const std::string& name) {
  const DirectoryHandle handle = directory_handle(directory);
  if (handle < 0) return HostError{HostFailure::path_not_found, join(directory, name)};
  auto facts = host_.describe(handle, name);
  if (facts.ok()) return true;
  if (facts.error().failure == HostFailure::file_not_found) return false;
  HostError error = facts.error();
  error.host_path = join(directory, name);
  return error;
}

std::string DosFiles::join(const std::string& directory, const std::string& name) const {
  return host_.join(directory, name);
}

template <class Reach>
HostResult<DosFiles::Reached> DosFiles::reach_entry(const Location& location, Access access,
                                                    OpenKind kind, Reach reach) {
  const std::string& path = location.path;
  // A drive root, or the working directory itself.
  if (location.name.empty()) return refusal(HostFailure::access_denied, path, HostCause::directory);
  // A message file is a disk file or nothing.
  const bool device_name = host_.is_device_name(location.name);
  if (device_name && kind == OpenKind::message) {
    return refusal(HostFailure::access_denied, path, HostCause::device);
  }
  if (!location.found && !device_name) return HostError{HostFailure::file_not_found, path};
  const DirectoryHandle directory = directory_handle(location.directory);
  if (directory < 0) return HostError{HostFailure::path_not_found, path};
  // A message file must not send the write elsewhere: its own link is
  // refused, not followed.
  auto reached =
      reach(directory, location.name, kind == OpenKind::message ? Links::not_followed : Links::follow);
  if (!reached.ok()) {
    HostError error = reached.error();
    // The lookup may have been served from the cache: whether the directory
    // itself is gone decides between a missing file and a missing path.
    if (error.failure == HostFailure::file_not_found && host_.removed(directory)) {
      error.failure = HostFailure::path_not_found;
    }
    // A pipe or device that cannot be opened as a message is refused as
    // one, whatever the host says of it.
    if (kind == OpenKind::message && error.cause == HostCause::device) {
      error.failure = HostFailure::access_denied;
    }
    error.host_path = path;
    return error;
  }
  const HostHandle handle = reached.value();
  auto facts = host_.describe(handle);
  std::optional<HostError> refused;
  if (!facts.ok()) {
    refused = facts.error();
  } else if (facts.value().kind == EntryKind::directory) {
    refused = refusal(HostFailure::access_denied, path, HostCause::directory);
  } else if (kind == OpenKind::message && facts.value().kind != EntryKind::regular) {
    refused = refusal(HostFailure::access_denied, path,
                      facts.value().kind == EntryKind::symbolic_link ? HostCause::symbolic_link
                                                                     : HostCause::device);
  } else if (facts.value().kind == EntryKind::regular && access != Access::read &&
             facts.value().read_only) {
    // The read-only attribute, which holds for root and for an
    // Administrator as well.
    refused = refusal(HostFailure::access_denied, path, HostCause::read_only_file);
  }
  if (refused) {
    (void)host_.close(handle);
    refused->host_path = path;
    return *refused;
  }
  return Reached{handle, facts.value()};
}

HostResult<HostHandle> DosFiles::open(const std::string& full_path, Access access,
                                      OpenKind kind) {
  auto located = walk_.locate(full_path);
  if (!located.ok()) return shown(located.error());
  const Location& location = located.value();
  auto reached = reach_entry(location, access, kind,
                             [&](DirectoryHandle directory, const std::string& name, Links links) {
                               return host_.open(directory, name, access, links,
                                                 kind == OpenKind::message ? Blocking::never
                                                                           : Blocking::may_wait);
                             });
  if (!reached.ok()) return shown(reached.error());
  const HostHandle handle = reached.value().handle;
  if (reached.value().facts.kind == EntryKind::regular) {
    // While the program holds a file it holds a lock of its own on it, as
    // DOS sharing has it: shared for reading, exclusive otherwise; another
    // program's lock in the way is a sharing violation, at once.
    auto locked = host_.lock(handle, access == Access::read ? LockKind::shared : LockKind::exclusive);
    if (!locked.ok()) {
      (void)host_.close(handle);
      HostError error = locked.error();
      error.host_path = location.path;
      return shown(std::move(error));
    }
  }
  open_.emplace(handle, OpenFile{access, host_.shown(location.path), 0, reached.value().facts});
  return handle;
}

HostResult<Done> DosFiles::probe(const std::string& full_path, Access access, OpenKind kind) {
  auto located = walk_.locate(full_path);
  if (!located.ok()) return shown(located.error());
  const Location& location = located.value();
  auto reached = reach_entry(location, access, kind,
                             [&](DirectoryHandle directory, const std::string& name, Links links) {
                               return host_.look_at(directory, name, links);
                             });
  if (!reached.ok()) return shown(reached.error());
  const HostHandle handle = reached.value().handle;
  std::optional<HostError> refused;
  if (reached.value().facts.kind == EntryKind::regular) {
    auto allowed = host_.may_open(handle, access);
    if (!allowed.ok()) {
      refused = allowed.error();
    } else if (const auto held = host_.others_lock(handle)) {
      // Another program's lock stands in the way of the lock the open
      // would take: any of them of an exclusive one, an exclusive one of a
      // shared.
      if (*held == LockKind::exclusive || access != Access::read) {
        refused = refusal(HostFailure::sharing_violation, location.path,
                          *held == LockKind::exclusive ? HostCause::locked_exclusive
                                                       : HostCause::locked_shared);
      }
    }
  }
  (void)host_.close(handle);
  if (refused) {
    refused->host_path = location.path;
    return shown(std::move(*refused));
  }
  return Done{};
}

HostResult<FileIdentity> DosFiles::identity(HostHandle handle) {
  return open_.at(handle).facts.identity;
}

HostResult<bool> DosFiles::is_character_device(HostHandle handle) {
  return open_.at(handle).facts.kind == EntryKind::character_device;
}

HostError DosFiles::of_open_file(HostHandle handle, HostError error) const {
  error.host_path = host_path(handle);
  return error;
}

HostResult<Done> DosFiles::set_raw_mode(HostHandle handle) {
  auto raw = host_.set_raw_mode(handle);
  if (!raw.ok()) return of_open_file(handle, raw.error());
  return Done{};
}

HostResult<std::size_t> DosFiles::read(HostHandle handle, std::span<char> buffer) {
  auto got = host_.read(handle, buffer);
  if (!got.ok()) return of_open_file(handle, got.error());
  return got.value();
}

HostResult<Done> DosFiles::seek(HostHandle handle, std::uint64_t offset) {
  open_.at(handle).position = offset;
  return Done{};
}

HostResult<std::size_t> DosFiles::write(HostHandle handle, std::string_view bytes) {
  OpenFile& file = open_.at(handle);
  // A file the open could grant for reading only refuses the write.
  if (file.access == Access::read) return HostError{HostFailure::access_denied, file.host_path};
  auto put = host_.write_at(handle, file.position, bytes);
  if (!put.ok()) return of_open_file(handle, put.error());
  file.position += put.value();
  return put.value();
}

HostResult<Done> DosFiles::close(HostHandle handle) {
  auto at = open_.find(handle);
  if (at == open_.end()) return Done{};
  const std::string path = at->second.host_path;
  open_.erase(at);
  auto closed = host_.close(handle);
  if (!closed.ok()) {
    HostError error = closed.error();
    error.host_path = path;
    return error;
  }
  return Done{};
}

std::string DosFiles::host_path(HostHandle handle) const {
  auto at = open_.find(handle);
  return at == open_.end() ? std::string() : at->second.host_path;
}

std::string DosFiles::host_path(const std::string& full_path) {
  return host_.shown(walk_.host_path(full_path));
}

std::optional<HostError> DosFiles::not_a_file_name(const Location& location) const {
  // A drive root, or the working directory itself.
  if (location.name.empty()) return refusal(HostFailure::access_denied, location.path, HostCause::directory);
  if (host_.is_device_name(location.name)) {
    return refusal(HostFailure::access_denied, location.path, HostCause::device);
  }
  return std::nullopt;
}

HostResult<Done> DosFiles::remove(const std::string& full_path,
                                  const std::optional<FileIdentity>& only) {
  auto located = walk_.locate(full_path);
  if (!located.ok()) return shown(located.error());
  const Location& location = located.value();
  if (auto refused = not_a_file_name(location)) return shown(std::move(*refused));
  if (!location.found) return shown(HostError{HostFailure::file_not_found, location.path});
  const DirectoryHandle directory = directory_handle(location.directory);
  if (directory < 0) return shown(HostError{HostFailure::path_not_found, location.path});
  auto removed = host_.remove(directory, location.name, only);
  if (!removed.ok()) {
    HostError error = removed.error();
    error.host_path = location.path;
    return shown(std::move(error));
  }
  walk_.removed(location);
  return Done{};
}

HostResult<std::vector<DirEntry>> DosFiles::list_directory(const std::string& full_dir,
                                                          const EntryFilter& wanted) {
  auto located = walk_.locate_directory(full_dir);
  if (!located.ok()) return shown(located.error());
  const std::string& path = located.value();
  // The working directory is listed through the handle taken at the start;
  // any other directory through a handle taken now, which its message
  // files are then opened through: they are the files of the directory
  // that was listed, even when it is renamed or replaced by a link before
  // they are flagged.
  const bool working = path == walk_.drives().working_directory && directories_.contains(path);
  DirectoryHandle directory = -1;
  if (working) {
    directory = directories_.at(path);
  } else {
    auto opened = host_.open_directory(path);
    if (!opened.ok()) {
      walk_.forget(path);
      HostError error = opened.error();
      if (error.failure == HostFailure::file_not_found) error.failure = HostFailure::path_not_found;
      error.host_path = path;
      return shown(std::move(error));
    }
    directory = opened.value();
  }
  // A name that is a device in every directory would read back as the
  // device, not as this entry. Only the names the listing takes are looked
  // at: a directory of many other files costs one read of its names.
  auto read = host_.read_directory(
      directory,
      [&](std::string_view name) { return !host_.is_device_name(std::string(name)) && wanted(name); },
      HostFileSystem::Facts::yes);
  if (!read.ok()) {
    if (!working) host_.close_directory(directory);
    walk_.forget(path);
    HostError error = read.error();
    error.host_path = path;
    return shown(std::move(error));
  }
  if (!working) {
    if (auto known = directories_.find(path); known != directories_.end()) {
      host_.close_directory(known->second);
      known->second = directory;
    } else {
      directories_.emplace(path, directory);
    }
  }
  std::vector<DirEntry> entries;
  std::vector<std::string> taken;
  entries.reserve(read.value().size());
  taken.reserve(read.value().size());
  for (NamedEntry& item : read.value()) {
    // DIR leaves out what the host hides. What the host cannot tell (a
    // dangling link) is listed with no size.
    if (!item.facts) {
      entries.push_back(DirEntry{item.name});
    } else if (!item.facts->hidden) {
      entries.push_back(DirEntry{item.name, item.facts->kind == EntryKind::directory,
                                 item.facts->size, item.facts->modified});
    }
    taken.push_back(std::move(item.name));
  }
  // The walk keeps the names the listing took. Every spelling of a taken
  // name is taken too (DOS names and patterns do not see letter case), so
  // each message file is found among them; any other name misses and is
  // looked up on the disk again, as every cached miss is.
  walk_.refresh(path, std::move(taken));
  return entries;
}

HostResult<FileIdentity> DosFiles::replace_file(const std::string& full_path,
                                                std::string_view content) {
  auto located = walk_.locate(full_path);
  if (!located.ok()) return shown(located.error());
  const Location& location = located.value();
  if (auto refused = not_a_file_name(location)) return shown(std::move(*refused));
  const DirectoryHandle directory = directory_handle(location.directory);
  if (directory < 0) return shown(HostError{HostFailure::path_not_found, location.directory});
  auto written = host_.write_whole(directory, location.name, content);
  if (!written.ok()) {
    // Whatever went wrong, the old file of that name must not stand in for
    // the new one: it goes, and the cache forgets it.
    (void)host_.remove(directory, location.name, std::nullopt);
    walk_.removed(location);
    HostError error = written.error();
    error.host_path = location.path;
    return shown(std::move(error));
  }
  walk_.added(location);
  return written.value();
}

HostResult<std::uint64_t> DosFiles::free_bytes(char drive) {
  const auto& root = walk_.drives().root(drive);
  if (!root) return HostError{HostFailure::unknown_unit, ""};
  auto free = host_.free_bytes(*root);
  if (!free.ok()) return shown(free.error());
  return free.value();
}

}  // namespace zandrel
