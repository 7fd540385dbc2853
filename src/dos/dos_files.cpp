#include "dos/dos_files.h"

#include "base/ascii.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace zandrel {

namespace {

HostError refusal(HostFailure failure, std::string path, HostCause cause) {
  return HostError{failure, std::move(path), cause};
}

// Why a host that keeps a lock table could not say from it what locks
// another program holds.
const char* unseen_locks(HostCause cause) {
  switch (cause) {
    case HostCause::unknown: return "no lock table could be read";
    case HostCause::partial_lock_table:
      return "the lock table shows only the processes of this pid namespace, a container's";
    case HostCause::false_lock_table: return "what stands for the lock table is not the system's";
    default: return "the lock table could not be read";
  }
}

// A name taken again meanwhile is cleared and taken again this many times
// before the run gives up on it.
constexpr int kNamingAttempts = 3;

// The lock another program holds, as the lock table told of it, against
// the lock an open for `access` would take.
std::optional<HostCause> locked_in_the_way(const OthersLock& others, Access access) {
  if (!others.held) return std::nullopt;
  return *others.held == LockKind::exclusive
             ? hold_in_the_way(OthersHold::exclusive_lock, Reading::refused, access)
             : hold_in_the_way(OthersHold::shared_lock, Reading::allowed, access);
}

}  // namespace

std::optional<HostCause> hold_in_the_way(OthersHold hold, Reading reading, Access access) {
  const bool writes = access != Access::read;
  switch (hold) {
    case OthersHold::exclusive_lock:
      return HostCause::locked_exclusive;
    case OthersHold::shared_lock:
      if (writes) return HostCause::locked_shared;
      return std::nullopt;
    case OthersHold::share_mode:
      if (reading == Reading::refused) return HostCause::share_mode;
      if (writes) return HostCause::deny_write;
      return std::nullopt;
  }
  return std::nullopt;
}

DosFiles::DosFiles(HostFileSystem& host, DriveTable drives)
    : host_(host), walk_(*this, std::move(drives)) {
  // CONFIG.DOG, DIRFILE and every name below the working directory are
  // reached through this handle on the directory the run started in, never
  // by its name, which another program may have given to another directory
  // since.
  if (const auto& working = walk_.drives().working_directory) {
    auto opened = host_.open_working_directory();
    if (opened.ok()) {
      directories_.emplace(*working, opened.value());
    } else {
      working_failure_ = directory_sought(opened.error());
      working_failure_->host_path = *working;
    }
  }
}

DosFiles::DosFiles(std::unique_ptr<HostFileSystem> host, DriveTable drives)
    : DosFiles(*host, std::move(drives)) {
  owned_ = std::move(host);
}

DosFiles::~DosFiles() {
  while (!open_.empty()) (void)close(open_.begin()->first);
  // The run has ended: a directory the host will not close has nobody left
  // to be told.
  for (const auto& [path, directory] : directories_) (void)host_.close_directory(directory);
}

HostError DosFiles::shown(HostError error) const {
  error.host_path = host_.shown(error.host_path);
  return error;
}

DosFiles::OpenFile* DosFiles::opened(HostHandle handle) {
  auto at = open_.find(handle);
  return at == open_.end() ? nullptr : &at->second;
}

const DosFiles::OpenFile* DosFiles::opened(HostHandle handle) const {
  auto at = open_.find(handle);
  return at == open_.end() ? nullptr : &at->second;
}

std::string DosFiles::subdirectory(const std::string& parent, const std::string& name) {
  std::string path = host_.join(parent, name);
  if (!directories_.contains(path)) parents_.insert_or_assign(path, Parent{parent, name});
  return path;
}

HostResult<DirectoryHandle> DosFiles::directory_handle(const std::string& directory) {
  if (auto known = directories_.find(directory); known != directories_.end()) return known->second;
  return fresh_directory_handle(directory);
}

HostResult<DirectoryHandle> DosFiles::fresh_directory_handle(const std::string& directory) {
  if (working_failure_ && directory == walk_.drives().working_directory) return *working_failure_;
  HostResult<DirectoryHandle> opened = HostError{HostFailure::path_not_found, directory};
  if (auto parent = parents_.find(directory); parent != parents_.end()) {
    auto above = directory_handle(parent->second.directory);
    if (!above.ok()) return above.error();
    opened = host_.open_directory(above.value(), parent->second.name);
    if (!opened.ok()) {
      HostError error = in_directory(above.value(), opened.error());
      error = directory_sought(with_dangling_link(above.value(), parent->second.name, error));
      error.host_path = directory;
      return error;
    }
  } else {
    // A drive root, the one directory taken by its path.
    opened = host_.open_root(directory);
    if (!opened.ok()) {
      HostError error = directory_sought(opened.error());
      error.host_path = directory;
      return error;
    }
  }
  if (auto known = directories_.find(directory); known != directories_.end()) {
    // The handle given up is the one kept before this one; what was opened
    // through it stays open without it.
    (void)host_.close_directory(known->second);
    known->second = opened.value();
  } else {
    directories_.emplace(directory, opened.value());
  }
  return opened;
}

HostError directory_sought(HostError error) {
  if (error.failure == HostFailure::file_not_found) error.failure = HostFailure::path_not_found;
  return error;
}

HostError DosFiles::in_directory(DirectoryHandle directory, HostError error) {
  // The lookup may have been served from the cache, and the host's answer
  // may be any of these when the directory itself is gone.
  if (error.failure != HostFailure::file_not_found && error.failure != HostFailure::path_not_found &&
      error.failure != HostFailure::access_denied) {
    return error;
  }
  auto gone = host_.removed(directory);
  // Some file systems (exFAT through FUSE, NFS) no longer know a removed
  // directory's handle at all, where others show it without links: a
  // directory the run holds that is not there any more was removed.
  const bool removed =
      gone.ok() ? gone.value()
                : gone.error().failure == HostFailure::file_not_found ||
                      gone.error().failure == HostFailure::path_not_found;
  if (removed) {
    error.failure = HostFailure::path_not_found;
    error.cause = HostCause::directory_removed;
  }
  return error;
}

HostError DosFiles::with_dangling_link(DirectoryHandle directory, const std::string& name,
                                       HostError error) {
  // The name is there, as a listing of the directory shows it, and what it
  // leads to is not: the link is what the user must mend.
  if (error.failure != HostFailure::file_not_found && error.failure != HostFailure::path_not_found) {
    return error;
  }
  if (error.cause != HostCause::unknown) return error;
  auto facts = host_.describe(directory, name);
  if (!facts.ok() || facts.value().kind != EntryKind::symbolic_link) return error;
  auto target = host_.link_target(directory, name);
  if (!target.ok()) return error;
  error.cause = HostCause::dangling_link;
  error.link_target = host_.shown(target.value());
  return error;
}

HostResult<std::vector<std::string>> DosFiles::read_names(const std::string& directory) {
  auto handle = directory_handle(directory);
  if (!handle.ok()) return handle.error();
  auto entries = host_.read_directory(handle.value(), [](std::string_view) { return true; },
                                      HostFileSystem::Facts::no);
  if (!entries.ok()) {
    HostError error = entries.error();
    error.host_path = directory;
    return error;
  }
  std::vector<std::string> names;
  names.reserve(entries.value().size());
  for (HostEntry& entry : entries.value()) names.push_back(std::move(entry.name));
  return names;
}

HostResult<bool> DosFiles::entry_exists(const std::string& directory, const std::string& name) {
  auto handle = directory_handle(directory);
  if (!handle.ok()) return handle.error();
  auto facts = host_.describe(handle.value(), name);
  if (facts.ok()) return true;
  if (facts.error().failure == HostFailure::file_not_found) return false;
  HostError error = facts.error();
  error.host_path = join(directory, name);
  return error;
}

std::string DosFiles::host_path_of_name(char drive, std::string_view rest) const {
  const DriveTable& drives = walk_.drives();
  const bool from_root = !rest.empty() && is_separator(rest.front());
  std::optional<std::string> path = drives.root(drive);
  if (!from_root && drive == drives.current_drive) {
    path = drives.current_directory ? drives.working_directory : std::nullopt;
  }
  if (!path) return {};
  // Taken as written: a name the rules refuse is looked up nowhere.
  std::string component;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i < rest.size() && !is_separator(rest[i])) {
      component += rest[i];
      continue;
    }
    if (!component.empty()) *path = host_.join(*path, component);
    component.clear();
  }
  return host_.shown(*path);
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
  auto directory = directory_handle(location.directory);
  if (!directory.ok()) {
    HostError error = directory.error();
    error.host_path = path;
    return error;
  }
  if (!location.found && !device_name) {
    return in_directory(directory.value(), HostError{HostFailure::file_not_found, path});
  }
  // A message file must not send the write elsewhere: its own link is
  // refused, not followed.
  auto reached = reach(directory.value(), location.name,
                       kind == OpenKind::message ? Links::not_followed : Links::follow);
  if (!reached.ok()) {
    HostError error = in_directory(directory.value(), reached.error());
    if (kind != OpenKind::message) error = with_dangling_link(directory.value(), location.name, error);
    // A pipe or device that cannot be opened as a message is refused as
    // one, whatever the host says of it.
    if (kind == OpenKind::message && error.cause == HostCause::device) {
      error.failure = HostFailure::access_denied;
    }
    // What the entry is says why better than the host's refusal does: the
    // host refuses a user what root may open and then has refused, and
    // the entry's attributes are the reason for every user alike.
    if (error.failure == HostFailure::access_denied) {
      auto facts = host_.describe(directory.value(), location.name);
      if (facts.ok()) {
        if (auto by_rules = entry_refusal(facts.value(), access, kind)) error.cause = by_rules->cause;
      }
    }
    // Another program's hold that refused the open, told by the host
    // without its kind: one that still lets the file be read is a shared
    // one, and a share mode that does is one that denies writing alone.
    if (error.failure == HostFailure::sharing_violation &&
        (error.cause == HostCause::unknown || error.cause == HostCause::share_mode)) {
      const bool share_mode = error.cause == HostCause::share_mode;
      Reading reading = Reading::refused;
      if (access != Access::read) {
        auto opened = host_.open(directory.value(), location.name, Access::read, Links::not_followed,
                                 Blocking::never);
        if (opened.ok()) {
          (void)host_.close(opened.value());
          reading = Reading::allowed;
        }
      }
      const OthersHold hold = share_mode                     ? OthersHold::share_mode
                              : reading == Reading::allowed ? OthersHold::shared_lock
                                                            : OthersHold::exclusive_lock;
      error.cause = hold_in_the_way(hold, reading, access).value_or(error.cause);
    }
    error.host_path = path;
    return error;
  }
  const HostHandle handle = reached.value();
  auto facts = host_.describe(handle);
  std::optional<HostError> refused;
  if (!facts.ok()) {
    refused = facts.error();
  } else if (kind == OpenKind::message) {
    refused = not_as_listed(location, facts.value());
    if (!refused) refused = entry_refusal(facts.value(), access, kind);
  } else {
    refused = entry_refusal(facts.value(), access, kind);
  }
  if (refused) {
    (void)host_.close(handle);
    refused->host_path = path;
    return *refused;
  }
  return Reached{handle, facts.value()};
}

std::optional<HostError> DosFiles::not_as_listed(const Location& location,
                                                 const EntryFacts& facts) const {
  // What is no regular file is refused for what it is: a link the listing
  // saw through is not the file it leads to.
  if (facts.kind != EntryKind::regular) return std::nullopt;
  std::optional<FileIdentity> listed;
  if (auto known = listed_.find(join(location.directory, location.name)); known != listed_.end()) {
    // A host that numbers no files gives no identity to hold it to.
    if (known->second.file != 0 && facts.identity.file != 0) listed = known->second;
  }
  // Another file under the listed name, or reached through it by another
  // name of its own (a short name): the file listed has gone, and the one
  // found is not to be written. Both are in the listed directory; a volume
  // the host could not name for one of them is no difference.
  const bool volumes_differ = listed && listed->volume != 0 && facts.identity.volume != 0 &&
                              listed->volume != facts.identity.volume;
  if (listed && (listed->file != facts.identity.file || volumes_differ)) {
    return refusal(HostFailure::file_not_found, "", HostCause::replaced);
  }
  if (facts.named_otherwise) {
    // The listed file itself leads elsewhere: a link that the host showed
    // as a plain file, refused as every link among the messages is.
    if (listed) return refusal(HostFailure::access_denied, "", HostCause::symbolic_link);
    return refusal(HostFailure::file_not_found, "", HostCause::replaced);
  }
  return std::nullopt;
}

std::optional<HostError> DosFiles::entry_refusal(const EntryFacts& facts, Access access,
                                                OpenKind kind) const {
  if (facts.kind == EntryKind::directory) {
    return refusal(HostFailure::access_denied, "", HostCause::directory);
  }
  if (kind == OpenKind::message && facts.kind != EntryKind::regular) {
    return refusal(HostFailure::access_denied, "",
                   facts.kind == EntryKind::symbolic_link ? HostCause::symbolic_link : HostCause::device);
  }
  if (facts.kind != EntryKind::regular || access == Access::read) return std::nullopt;
  // The read-only attribute, which holds for root and for an Administrator
  // as well; and what the host keeps from any write at a position.
  if (facts.read_only) return refusal(HostFailure::access_denied, "", HostCause::read_only_file);
  if (facts.immutable) return refusal(HostFailure::access_denied, "", HostCause::immutable);
  if (facts.append_only) return refusal(HostFailure::access_denied, "", HostCause::append_only_file);
  return std::nullopt;
}

std::optional<HostError> DosFiles::growth_refusal(DirectoryHandle directory, std::uint64_t size,
                                                  std::uint64_t end, std::uint64_t freed) {
  if (end <= size) return std::nullopt;
  if (!size_limit_) size_limit_ = host_.file_size_limit();
  if (size_limit_->ok() && size_limit_->value() && end > *size_limit_->value()) {
    return refusal(HostFailure::disk_full, "", HostCause::file_size_limit);
  }
  auto room = host_.room(directory);
  if (!room.ok()) return std::nullopt;  // acting will tell
  const std::uint64_t block = room.value().block_size == 0 ? 1 : room.value().block_size;
  const std::uint64_t more = (end + block - 1) / block - (size + block - 1) / block;
  if (more > room.value().free_blocks + (freed + block - 1) / block) {
    return refusal(HostFailure::disk_full, "", HostCause::disk_full);
  }
  return std::nullopt;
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
  auto directory = directory_handle(location.directory);
  open_.emplace(handle, OpenFile{access, directory.ok() ? directory.value() : 0,
                                 host_.shown(location.path), 0, 0, reached.value().facts});
  return handle;
}

HostResult<Foretold> DosFiles::probe(const std::string& full_path, Access access, OpenKind kind) {
  auto located = walk_.locate(full_path);
  if (!located.ok()) return shown(located.error());
  const Location& location = located.value();
  auto reached = reach_entry(location, access, kind,
                             [&](DirectoryHandle directory, const std::string& name, Links links) {
                               return host_.look_at(directory, name, links);
                             });
  if (!reached.ok()) return shown(reached.error());
  const HostHandle handle = reached.value().handle;
  const bool regular = reached.value().facts.kind == EntryKind::regular;
  std::optional<HostError> refused;
  if (regular) {
    if (auto allowed = host_.may_open(handle, access); !allowed.ok()) refused = allowed.error();
  }
  // The handle goes before the lock table is read: the dry run holds no
  // more files at once than the run does, and ends as the run does when
  // the handles run out.
  (void)host_.close(handle);
  Foretold foretold;
  if (regular && !refused) {
    auto directory = directory_handle(location.directory);
    auto others = directory.ok() ? host_.others_lock(directory.value(), location.name)
                                 : HostResult<OthersLock>(directory.error());
    if (!others.ok() && others.error().failure != HostFailure::not_supported) {
      refused = others.error();
    } else if (!others.ok()) {
      foretold.untold = "another program's lock on it could not be told (" +
                        std::string(unseen_locks(others.error().cause)) + ")";
    } else if (const auto in_the_way = locked_in_the_way(others.value(), access)) {
      refused = refusal(HostFailure::sharing_violation, location.path, *in_the_way);
    } else if (!others.value().shared_told && access != Access::read) {
      foretold.untold =
          "whether another program holds it open deny-write or locked shared, or has locked "
          "a part of it, which this host tells only to an open for writing or a lock";
    }
  }
  if (refused) {
    refused->host_path = location.path;
    return shown(std::move(*refused));
  }
  return foretold;
}

HostResult<Done> DosFiles::foretell_write(const std::string& full_path, std::uint64_t offset,
                                          std::size_t size) {
  auto located = walk_.locate(full_path);
  if (!located.ok()) return shown(located.error());
  const Location& location = located.value();
  auto directory = directory_handle(location.directory);
  if (!directory.ok()) return shown(directory.error());
  auto facts = host_.describe(directory.value(), location.name);
  if (!facts.ok()) {
    HostError error = facts.error();
    error.host_path = location.path;
    return shown(std::move(error));
  }
  if (auto refused = growth_refusal(directory.value(), facts.value().size, offset + size)) {
    refused->host_path = location.path;
    return shown(std::move(*refused));
  }
  return Done{};
}

HostResult<FileIdentity> DosFiles::identity(HostHandle handle) {
  const OpenFile* file = opened(handle);
  if (file == nullptr) return HostError{HostFailure::other, ""};
  return file->facts.identity;
}

HostResult<bool> DosFiles::is_character_device(HostHandle handle) {
  const OpenFile* file = opened(handle);
  if (file == nullptr) return HostError{HostFailure::other, ""};
  return file->facts.kind == EntryKind::character_device;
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
  OpenFile* file = opened(handle);
  if (file == nullptr) return HostError{HostFailure::other, ""};
  // A disk file is read from where the last read ended, whatever was
  // written to it meanwhile; a pipe or a device as it comes.
  std::optional<std::uint64_t> at;
  if (file->facts.kind == EntryKind::regular) at = file->read_position;
  auto got = host_.read(handle, at, buffer);
  if (!got.ok()) return of_open_file(handle, got.error());
  file->read_position += got.value();
  return got.value();
}

HostResult<Done> DosFiles::seek(HostHandle handle, std::uint64_t offset) {
  OpenFile* file = opened(handle);
  if (file == nullptr) return HostError{HostFailure::other, ""};
  file->position = offset;
  return Done{};
}

HostResult<std::size_t> DosFiles::write(HostHandle handle, std::string_view bytes) {
  OpenFile* file = opened(handle);
  if (file == nullptr) return HostError{HostFailure::other, ""};
  // A file the open could grant for reading only refuses the write.
  if (file->access == Access::read) return HostError{HostFailure::access_denied, file->host_path};
  // What a dry run foretells of the write, the write meets first.
  if (auto refused = growth_refusal(file->directory, file->facts.size, file->position + bytes.size())) {
    refused->host_path = file->host_path;
    return *refused;
  }
  auto put = host_.write_at(handle, file->position, bytes);
  if (!put.ok()) return of_open_file(handle, put.error());
  file->position += put.value();
  file->facts.size = std::max(file->facts.size, file->position);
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
  const OpenFile* file = opened(handle);
  return file == nullptr ? std::string() : file->host_path;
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

namespace {

// What keeps `entry` in `folder` from its removal, as far as what they are
// tells: the directory's attributes, the entry's own, or a directory that
// keeps each user's files from the others.
std::optional<HostCause> kept_by(const EntryFacts& folder, const EntryFacts& entry) {
  if (folder.append_only) return HostCause::append_only;
  if (folder.immutable || entry.immutable || entry.append_only) return HostCause::immutable;
  if (folder.sticky && !entry.owned_by_user && !folder.owned_by_user) return HostCause::sticky_directory;
  return std::nullopt;
}

}  // namespace

HostError DosFiles::removal_refused(DirectoryHandle directory, const std::string& name,
                                    HostError error) {
  error = in_directory(directory, std::move(error));
  if (error.failure != HostFailure::access_denied) return error;
  auto folder = host_.describe_directory(directory);
  auto entry = host_.describe(directory, name);
  if (folder.ok() && entry.ok()) {
    if (auto cause = kept_by(folder.value(), entry.value())) error.cause = *cause;
  }
  return error;
}

HostResult<Done> DosFiles::remove_read_only_too(DirectoryHandle directory, const std::string& name) {
  using ReadOnly = HostFileSystem::ReadOnly;
  auto facts = host_.describe(directory, name);
  bool cleared = false;
  if (facts.ok() && facts.value().read_only && facts.value().kind == EntryKind::regular) {
    auto clearing = host_.set_read_only(directory, name, ReadOnly::cleared);
    if (!clearing.ok() && clearing.error().failure != HostFailure::not_supported) {
      return clearing.error();
    }
    cleared = clearing.ok();
  }
  auto removed = host_.remove(directory, name);
  // The file stays, and stays as it was: read-only. The removal's refusal
  // is what the run reports; a failure to put the attribute back is a
  // second one about the same file, and the first tells why it stays.
  if (!removed.ok() && cleared) (void)host_.set_read_only(directory, name, ReadOnly::set);
  return removed;
}

HostResult<Done> DosFiles::remove_if_same(DirectoryHandle directory, const std::string& name,
                                          const FileIdentity& identity,
                                          std::optional<HostHandle> held) {
  // While the run holds its own file open, no other file can take its
  // identity, so the name is looked at where it stands; otherwise a handle
  // on what the name holds keeps that identity while it is compared.
  std::optional<HostHandle> looked;
  if (!held) {
    auto opened = host_.look_at(directory, name, Links::not_followed);
    if (!opened.ok()) return in_directory(directory, opened.error());
    looked = opened.value();
  }
  auto facts = looked ? host_.describe(*looked) : host_.describe(directory, name);
  std::optional<HostError> failed;
  if (!facts.ok()) {
    failed = in_directory(directory, facts.error());
  } else if (!(facts.value().identity == identity)) {
    failed = HostError{HostFailure::file_not_found, "", HostCause::replaced};
  } else if (auto gone = host_.remove_looked_at(held ? *held : *looked, directory, name);
             !gone.ok()) {
    failed = removal_refused(directory, name, gone.error());
  }
  if (looked) (void)host_.close(*looked);
  if (failed) return *failed;
  return Done{};
}

HostResult<Done> DosFiles::remove(const std::string& full_path,
                                  const std::optional<FileIdentity>& only) {
  auto located = walk_.locate(full_path);
  if (!located.ok()) return shown(located.error());
  const Location& location = located.value();
  if (auto refused = not_a_file_name(location)) return shown(std::move(*refused));
  auto directory = directory_handle(location.directory);
  if (!directory.ok()) {
    HostError error = directory.error();
    error.host_path = location.path;
    return shown(std::move(error));
  }
  if (!location.found) {
    return shown(in_directory(directory.value(), HostError{HostFailure::file_not_found, location.path}));
  }
  // A file the run still holds open (its DIRFILE) is removed through that
  // handle where the host can.
  std::optional<HostHandle> held;
  if (only) {
    for (const auto& [handle, file] : open_) {
      if (file.facts.identity == *only) held = handle;
    }
  }
  auto removed = only ? remove_if_same(directory.value(), location.name, *only, held)
                      : remove_read_only_too(directory.value(), location.name);
  if (!removed.ok()) {
    HostError error = only ? removed.error()
                           : removal_refused(directory.value(), location.name, removed.error());
    error.host_path = location.path;
    return shown(std::move(error));
  }
  walk_.removed(location);
  return Done{};
}

HostResult<std::vector<DirEntry>> DosFiles::list_directory(const std::string& full_dir,
                                                          const NameFilter& wanted) {
  auto located = walk_.locate_directory(full_dir);
  if (!located.ok()) return shown(located.error());
  const std::string& path = located.value();
  // The working directory is listed through the handle taken at the start;
  // any other directory through a handle taken now, which its message
  // files are then opened through: they are the files of the directory
  // that was listed, even when it is renamed or replaced by a link before
  // they are flagged.
  auto directory = path == walk_.drives().working_directory ? directory_handle(path)
                                                            : fresh_directory_handle(path);
  if (!directory.ok()) {
    walk_.forget(path);
    return shown(directory.error());
  }
  // Only the names the listing takes are looked at: a directory of many
  // other files costs one read of its names.
  auto read = host_.read_directory(directory.value(), wanted, HostFileSystem::Facts::yes);
  if (!read.ok()) {
    walk_.forget(path);
    HostError error = in_directory(directory.value(), read.error());
    error.host_path = path;
    return shown(std::move(error));
  }
  std::vector<DirEntry> entries;
  std::vector<std::string> taken;
  entries.reserve(read.value().size());
  taken.reserve(read.value().size());
  for (HostEntry& item : read.value()) {
    const EntryFacts facts = item.facts.value_or(EntryFacts{});
    // A name that is a device in every directory would read back as the
    // device, not as this entry: it is listed as what it is, to be left
    // out, and is not taken.
    const bool device = host_.is_device_name(item.name);
    entries.push_back(DirEntry{item.name, facts.kind == EntryKind::directory, facts.hidden, device,
                               facts.size, facts.modified});
    if (device) continue;
    listed_.insert_or_assign(join(path, item.name), facts.identity);
    taken.push_back(std::move(item.name));
  }
  // The walk keeps the names the listing took. Every spelling of a taken
  // name is taken too (DOS names and patterns do not see letter case), so
  // each message file is found among them; any other name misses and is
  // looked up on the disk again, as every cached miss is.
  walk_.refresh(path, std::move(taken));
  return entries;
}

HostResult<Done> DosFiles::write_all(HostHandle handle, std::string_view content) {
  for (std::uint64_t at = 0; at < content.size();) {
    auto put = host_.write_at(handle, at, content.substr(at));
    if (!put.ok()) return put.error();
    // A write that takes nothing takes nothing for want of room.
    if (put.value() == 0) return HostError{HostFailure::disk_full, "", HostCause::disk_full};
    at += put.value();
  }
  return Done{};
}

bool DosFiles::held_by_another(DirectoryHandle directory, const std::string& name) {
  // Only a regular file can be another run's; a link, a pipe or a device
  // under the name is not opened to be asked.
  auto facts = host_.describe(directory, name);
  if (!facts.ok() || facts.value().kind != EntryKind::regular) return false;
  // Asked by taking a shared lock of its own for a moment: the exclusive
  // one that a run holds on its DIRFILE from its making to its removal
  // stands in the way, and one that a killed run held went with it.
  auto opened = host_.open(directory, name, Access::read, Links::not_followed, Blocking::never);
  if (!opened.ok()) return opened.error().failure == HostFailure::sharing_violation;
  auto locked = host_.lock(opened.value(), LockKind::shared);
  (void)host_.close(opened.value());
  return !locked.ok() && locked.error().failure == HostFailure::sharing_violation;
}

HostResult<Done> DosFiles::clear_leftover(DirectoryHandle directory, const std::string& name) {
  if (held_by_another(directory, name)) return name_in_use();
  if (auto cleared = remove_read_only_too(directory, name);
      !cleared.ok() && cleared.error().failure != HostFailure::file_not_found) {
    HostError refused = removal_refused(directory, name, cleared.error());
    refused.earlier_entry = true;
    return refused;
  }
  return Done{};
}

HostError DosFiles::name_in_use() {
  return HostError{HostFailure::sharing_violation, "", HostCause::locked_exclusive};
}

HostResult<Written> DosFiles::make_whole(DirectoryHandle directory, const std::string& name,
                                         std::string_view content) {
  // Written without a name and only then named, where the file system
  // can: a run cut short leaves no partial file. Elsewhere the file is
  // made under its name; a partial one that a killed run leaves is never
  // read, since a run reads only the file it wrote, and the next run
  // removes it first. Either way it holds an exclusive lock of its own
  // while the run has it, as every file the program holds open does, and
  // that lock tells another run that it is no leftover.
  auto unnamed = host_.create_unnamed(directory);
  if (unnamed.ok()) {
    const HostHandle handle = unnamed.value();
    // Locked before it has a name: no other run finds it without its lock.
    auto locked = host_.lock(handle, LockKind::exclusive);
    auto written = locked.ok() ? write_all(handle, content) : HostResult<Done>(locked.error());
    auto facts = written.ok() ? host_.describe(handle) : HostResult<EntryFacts>(written.error());
    HostResult<Done> named = facts.ok() ? HostResult<Done>(Done{}) : HostResult<Done>(facts.error());
    for (int attempt = 1; facts.ok(); ++attempt) {
      named = host_.name_unnamed(handle, directory, name);
      if (named.ok() || named.error().failure != HostFailure::already_exists) break;
      // Another file took the name meanwhile: a leftover goes, as the old
      // one did; another run's DIRFILE stays, and so does a name that
      // other runs keep taking.
      named = attempt < kNamingAttempts ? clear_leftover(directory, name) : name_in_use();
      if (!named.ok()) break;
    }
    if (named.ok()) return Written{handle, facts.value().identity};
    (void)host_.close(handle);
    if (named.error().failure != HostFailure::not_supported) return named.error();
  } else if (unnamed.error().failure != HostFailure::not_supported) {
    return unnamed.error();
  }
  HostResult<HostHandle> created = HostError{HostFailure::already_exists, ""};
  for (int attempt = 1;; ++attempt) {
    created = host_.create_new(directory, name);
    if (created.ok() || created.error().failure != HostFailure::already_exists) break;
    // Between the old file's removal and this creation another run made
    // its own: it stays, and this run reads what it was to write.
    if (attempt == kNamingAttempts) return name_in_use();
    if (auto cleared = clear_leftover(directory, name); !cleared.ok()) return cleared.error();
  }
  if (!created.ok()) return created.error();
  const HostHandle made = created.value();
  // Locked at once. Another run that finds it in the moment before takes
  // it for a leftover and removes it; this run then reads back what it
  // wrote through its handle, or from what it was to write.
  auto locked = host_.lock(made, LockKind::exclusive);
  auto written = locked.ok() ? write_all(made, content) : HostResult<Done>(locked.error());
  auto facts = written.ok() ? host_.describe(made) : HostResult<EntryFacts>(written.error());
  if (facts.ok()) return Written{made, facts.value().identity};
  // Nothing half written stays under the name; whatever took the name
  // since is not this run's to remove. The handle stays open until the
  // file is gone, so that no other file can have its identity meanwhile.
  if (auto own = host_.describe(made); own.ok()) {
    (void)remove_if_same(directory, name, own.value().identity, made);
  }
  (void)host_.close(made);
  HostError error = facts.error();
  // Where a file without its name cannot be written (a file system that
  // works by names), another run that made room for its own listing took
  // this one away.
  if (error.failure == HostFailure::file_not_found) error.cause = HostCause::taken_away;
  return error;
}

std::optional<HostError> DosFiles::replace_refusal(const Location& location,
                                                   DirectoryHandle directory, std::uint64_t size) {
  auto folder = host_.describe_directory(directory);
  // Nothing is made where nothing can be removed again: it would stay for
  // good.
  if (folder.ok() && (folder.value().append_only || folder.value().immutable)) {
    return refusal(HostFailure::access_denied, "",
                   folder.value().append_only ? HostCause::append_only : HostCause::immutable);
  }
  // The old entry goes first: one that cannot go keeps the name, and the
  // room one that goes leaves is there for the new.
  std::uint64_t freed = 0;
  if (location.found) {
    auto old = host_.describe(directory, location.name);
    std::optional<HostCause> kept;
    if (old.ok() && old.value().kind == EntryKind::directory) {
      kept = HostCause::directory;
    } else if (old.ok() && folder.ok()) {
      kept = kept_by(folder.value(), old.value());
    }
    if (kept) {
      HostError refused = refusal(HostFailure::access_denied, "", *kept);
      refused.earlier_entry = true;
      return refused;
    }
    if (old.ok() && old.value().kind == EntryKind::regular) freed = old.value().size;
  }
  if (auto allowed = host_.may_change(directory); !allowed.ok()) return allowed.error();
  // A medium that counts its files may have room for the bytes and none
  // for another file; an old one that goes leaves its place.
  if (!location.found) {
    auto room = host_.room(directory);
    if (room.ok() && room.value().free_entries == 0u) {
      return refusal(HostFailure::disk_full, "", HostCause::no_free_entries);
    }
  }
  return growth_refusal(directory, 0, size, freed);
}

HostResult<DosFiles::ReplaceTarget> DosFiles::replace_target(const std::string& full_path) {
  auto located = walk_.locate(full_path);
  if (!located.ok()) return shown(located.error());
  const Location& location = located.value();
  if (auto refused = not_a_file_name(location)) return shown(std::move(*refused));
  auto directory = directory_handle(location.directory);
  if (!directory.ok()) {
    HostError error = directory.error();
    error.host_path = location.directory;
    return shown(std::move(error));
  }
  return ReplaceTarget{location, directory.value()};
}

HostResult<Written> DosFiles::replace_file(const std::string& full_path, std::string_view content) {
  auto target = replace_target(full_path);
  if (!target.ok()) return target.error();
  const Location& location = target.value().location;
  const DirectoryHandle directory = target.value().directory;
  // Whatever keeps the new file from being made, the old one must not
  // stand in for it: while it is still there it goes, by the identity it
  // was found with, where it can and where no other run holds it as its
  // own; one that the rules keep (a directory, an entry its directory
  // keeps) stays. Once the old one is gone, nothing under the name is this
  // run's to remove but the file it made, which make_whole() takes away
  // itself.
  std::optional<FileIdentity> old;
  if (location.found) {
    if (auto found = host_.describe(directory, location.name);
        found.ok() && found.value().kind != EntryKind::directory) {
      old = found.value().identity;
    }
  }
  auto fail = [&](HostError error) {
    if (old && !held_by_another(directory, location.name) &&
        remove_if_same(directory, location.name, *old).ok()) {
      walk_.removed(location);
    }
    error.host_path = location.path;
    return shown(std::move(error));
  };
  if (auto refused = replace_refusal(location, directory, content.size())) {
    if (refused->earlier_entry) old.reset();
    return fail(in_directory(directory, std::move(*refused)));
  }
  // The old file goes first, whatever it is: a symbolic link of the name is
  // removed, not written through. Where it cannot go, no file is made, and
  // the old one is not the new one. Another run's DIRFILE, still held, is
  // not an old one: it stays, and this run reads what it was to write. One
  // made after the look is met when the new one is named.
  if (location.found) {
    if (auto cleared = clear_leftover(directory, location.name); !cleared.ok()) {
      return fail(cleared.error());
    }
    old.reset();
    walk_.removed(location);
  }
  auto made = make_whole(directory, location.name, content);
  if (!made.ok()) return fail(in_directory(directory, made.error()));
  EntryFacts facts;
  facts.identity = made.value().identity;
  facts.size = content.size();
  open_.emplace(made.value().handle, OpenFile{Access::read_write, directory,
                                              host_.shown(location.path), 0, 0, facts});
  walk_.added(location);
  return made.value();
}

HostResult<Foretold> DosFiles::foretell_replace(const std::string& full_path, std::size_t size) {
  auto target = replace_target(full_path);
  if (!target.ok()) return target.error();
  const Location& location = target.value().location;
  std::optional<HostError> refused = replace_refusal(location, target.value().directory, size);
  if (!refused) {
    // The run holds DIRFILE open from its making to its removal; a handle
    // held as long stands for it, so that a run short of handles is
    // foretold too.
    auto held = host_.open_working_directory();
    if (held.ok()) {
      (void)host_.close_directory(held.value());
    } else {
      refused = directory_sought(held.error());
    }
  }
  if (refused) {
    HostError error = in_directory(target.value().directory, std::move(*refused));
    error.host_path = location.path;
    return shown(std::move(error));
  }
  // The run removes the earlier file first and its own at the end; a
  // directory that keeps its entries (append-only, immutable: a FUSE file
  // system that refuses deletes) would keep either, and the host that does
  // not tell those attributes cannot say.
  Foretold foretold;
  auto folder = host_.describe_directory(target.value().directory);
  bool told = folder.ok() && folder.value().attributes_told;
  if (told && location.found) {
    auto old = host_.describe(target.value().directory, location.name);
    told = old.ok() && old.value().attributes_told;
  }
  if (!told) {
    foretold.untold =
        "whether it can be removed, which the file system does not tell (it does not say whether "
        "the directory or the file is append-only or immutable)";
  }
  return foretold;
}

HostResult<std::uint64_t> DosFiles::free_bytes(char drive) {
  const auto& root = walk_.drives().root(drive);
  if (!root) return HostError{HostFailure::unknown_unit, ""};
  auto free = host_.free_bytes(*root);
  if (!free.ok()) return shown(free.error());
  return free.value();
}

}  // namespace zandrel
