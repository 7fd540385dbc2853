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

// What other programs may do with a file the run writes whole (DIRFILE)
// while it holds it: read it, never write, rename or remove it. Where the
// host keeps no such rule, the exclusive lock the run holds on it tells
// another program that it is in use.
constexpr Sharing kOwnFileSharing{.read = true, .write = false, .remove = false};

// A name taken again meanwhile is cleared and taken again this many times
// before the run gives up on it.
constexpr int kNamingAttempts = 3;

// A lock of `kind` that another program holds, against an open for
// `access`: an exclusive one lets nobody read the file.
std::optional<HostCause> locked_in_the_way(LockKind kind, Access access) {
  return kind == LockKind::exclusive
             ? hold_in_the_way(OthersHold::exclusive_lock, Reading::refused, access)
             : hold_in_the_way(OthersHold::shared_lock, Reading::allowed, access);
}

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

HostError lock_refused(HostError refused, LockKind kind) {
  if (refused.failure != HostFailure::sharing_violation || !refused.lock_in_the_way) return refused;
  // The program's own lock is taken as its open's access would be: shared
  // for reading, exclusive for writing.
  const Access access = kind == LockKind::shared ? Access::read : Access::read_write;
  if (auto cause = locked_in_the_way(*refused.lock_in_the_way, access)) refused.cause = *cause;
  return refused;
}

OthersHold hold_refusing(HostCause cause, Reading reading) {
  if (cause == HostCause::share_mode) return OthersHold::share_mode;
  return reading == Reading::allowed ? OthersHold::shared_lock : OthersHold::exclusive_lock;
}

std::optional<HostCause> looked_hold_in_the_way(const EntryFacts& facts, Access access) {
  // Where even a read was refused, nothing of the file was read to tell
  // its locks by.
  if (!facts.reading.allowed && facts.reading.failure == HostFailure::sharing_violation) {
    return hold_in_the_way(hold_refusing(facts.reading.cause, Reading::refused), Reading::refused,
                           access);
  }
  if (!facts.others_lock || !facts.others_lock->held) return std::nullopt;
  return locked_in_the_way(*facts.others_lock->held, access);
}

HostError directory_sought(HostError error) {
  if (error.failure == HostFailure::file_not_found) error.failure = HostFailure::path_not_found;
  return error;
}

// ---- the files ----

const std::string& OpenDosFile::host_path() const {
  if (host_path_.empty()) host_path_ = files_.host_.shown(files_.walk_.path_of(location_));
  return host_path_;
}

HostResult<Done> OpenDosFile::set_raw_mode() {
  auto raw = host_->set_raw_mode();
  files_.show(raw);
  return raw;
}

HostResult<std::size_t> OpenDosFile::read(std::span<char> buffer) {
  // A disk file is read from where the last read ended, whatever was
  // written to it meanwhile; a pipe or a device as it comes.
  std::optional<std::uint64_t> at;
  if (facts_.kind == EntryKind::regular) at = read_position_;
  auto got = host_->read(at, buffer);
  if (!got.ok()) return files_.shown(got.error());
  read_position_ += got.value();
  return got.value();
}

HostResult<Done> OpenDosFile::seek(std::uint64_t offset) {
  position_ = offset;
  return Done{};
}

HostResult<std::size_t> OpenDosFile::write(std::string_view bytes) {
  // A file the open could grant for reading only refuses the write.
  if (access_ == Access::read) {
    return files_.shown(files_.refusal_of(location_, HostFailure::access_denied, HostCause::unknown));
  }
  // What the medium keeps from the write is met before it is made, by the
  // run and by a look alike.
  if (auto refused = files_.growth_refusal(directory_, facts_.size, position_ + bytes.size())) {
    return files_.shown(files_.refusal_of(location_, HostFailure::disk_full, *refused));
  }
  if (intent_ == Intent::look) return bytes.size();
  files_.changing();
  auto put = host_->write_at(position_, bytes);
  if (!put.ok()) return files_.shown(put.error());
  position_ += put.value();
  facts_.size = std::max(facts_.size, position_);
  return put.value();
}

HostResult<Done> OpenDosFile::remove() {
  // While the file is open no other file can take its identity, so the
  // name is compared where it stands, and the file goes through itself
  // where the host can.
  auto removed = files_.remove_if_same(*directory_, location_, facts_.identity, host_.get());
  if (!removed.ok()) return files_.shown(removed.error());
  files_.walk_.removed(location_);
  return Done{};
}

void OpenDosFile::operator delete(OpenDosFile* file, std::destroying_delete_t) {
  DosFiles& files = file->files_;
  file->~OpenDosFile();
  if (files.spare_file_ == nullptr) {
    files.spare_file_ = file;
  } else {
    ::operator delete(file);
  }
}

HostResult<Done> OpenDosFile::close() {
  if (!host_) return Done{};
  std::unique_ptr<HostFile> closing = std::move(host_);
  auto closed = closing->close();
  files_.show(closed);
  return closed;
}

// ---- the rules ----

DosFiles::DosFiles(HostFileSystem& host, DriveTable&& drives)
    : host_(host), walk_(*this, std::move(drives)) {
  // CONFIG.DOG, DIRFILE and every name below the working directory are
  // reached through the directory the run started in, opened now, never by
  // its name, which another program may have given to another directory
  // since.
  if (const auto& working = walk_.drives().working_directory) {
    auto opened = host_.open_working_directory();
    if (opened.ok()) {
      directories_.emplace(*working, Directory(std::move(opened.value())));
    } else {
      working_failure_ = directory_sought(opened.error());
    }
  }
}

DosFiles::DosFiles(std::unique_ptr<HostFileSystem> host, DriveTable&& drives)
    : DosFiles(*host, std::move(drives)) {
  owned_ = std::move(host);
}

DosFiles::~DosFiles() { ::operator delete(spare_file_); }

std::unique_ptr<OpenDosFile> DosFiles::make_file(std::unique_ptr<HostFile>&& host,
                                                 Directory&& directory, Location&& location,
                                                 const EntryFacts& facts, Access access,
                                                 Intent intent) {
  void* storage = std::exchange(spare_file_, nullptr);
  if (storage == nullptr) storage = ::operator new(sizeof(OpenDosFile));
  return std::unique_ptr<OpenDosFile>(new (storage) OpenDosFile(
      *this, std::move(host), std::move(directory), std::move(location), facts, access, intent));
}

HostError DosFiles::refusal_of(const Location& location, HostFailure failure,
                               HostCause cause) const {
  return refusal(failure, walk_.path_of(location), cause);
}

std::string DosFiles::subdirectory(const std::string& parent, const std::string& name) {
  std::string path = host_.join(parent, name);
  if (!directories_.contains(path)) parents_.insert_or_assign(path, Parent{parent, name});
  return path;
}

HostResult<DosFiles::Directory> DosFiles::directory_at(const std::string& directory) {
  if (last_directory_ == nullptr || last_directory_->first != directory) {
    auto known = directories_.find(directory);
    if (known == directories_.end()) return fresh_directory(directory);
    last_directory_ = &*known;
    last_directory_seen_.reset();
  }
  return last_directory_->second;
}

HostResult<DosFiles::Directory> DosFiles::directory_of(const Location& location) {
  // The walk gives every location in a directory the one string: the same
  // string is the same name, and needs no comparing.
  if (last_directory_ != nullptr && location.directory == last_directory_seen_) {
    return last_directory_->second;
  }
  auto held = directory_at(*location.directory);
  if (last_directory_ != nullptr && last_directory_->first == *location.directory) {
    last_directory_seen_ = location.directory;
  }
  return held;
}

HostResult<DosFiles::Directory> DosFiles::fresh_directory(const std::string& directory) {
  if (working_failure_ && directory == walk_.drives().working_directory) return *working_failure_;
  std::unique_ptr<HostDirectory> opened;
  if (auto parent = parents_.find(directory); parent != parents_.end()) {
    const Parent way = parent->second;
    auto above = directory_at(way.directory);
    if (!above.ok()) return above.error();
    auto sought = above.value()->open_directory(way.name);
    if (!sought.ok()) {
      HostError error = in_directory(*above.value(), sought.error());
      return directory_sought(with_dangling_link(*above.value(), way.name, error));
    }
    opened = std::move(sought.value());
  } else {
    // A drive root, the one directory opened by its path.
    auto root = host_.open_root(directory);
    if (!root.ok()) return directory_sought(root.error());
    opened = std::move(root.value());
  }
  // The directory kept before this one goes from the table; what was opened
  // through it holds it still.
  Directory held(std::move(opened));
  directories_.insert_or_assign(directory, held);
  return held;
}

HostError DosFiles::in_directory(HostDirectory& directory, HostError error) {
  // The lookup may have been served from the cache, and the host's answer
  // may be any of these when the directory itself is gone.
  if (error.failure != HostFailure::file_not_found && error.failure != HostFailure::path_not_found &&
      error.failure != HostFailure::access_denied) {
    return error;
  }
  auto gone = directory.removed();
  // Some file systems (exFAT through FUSE, NFS) no longer know a removed
  // directory that is held open at all, where others show it without
  // links: a directory the run holds that is not there any more was
  // removed.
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

HostError DosFiles::with_dangling_link(HostDirectory& directory, const std::string& name,
                                       HostError error) {
  // The name is there, as a listing of the directory shows it, and what it
  // leads to is not: the link is what the user must mend.
  if (error.failure != HostFailure::file_not_found && error.failure != HostFailure::path_not_found) {
    return error;
  }
  if (error.cause != HostCause::unknown) return error;
  auto facts = directory.describe(name);
  if (!facts.ok() || facts.value().kind != EntryKind::symbolic_link) return error;
  auto target = directory.link_target(name);
  if (!target.ok()) return error;
  error.cause = HostCause::dangling_link;
  error.link_target = target.value();
  return error;
}

HostResult<std::vector<std::string>> DosFiles::read_names(const std::string& directory) {
  auto held = directory_at(directory);
  if (!held.ok()) return held.error();
  auto entries =
      held.value()->read([](std::string_view) { return true; }, HostDirectory::Facts::no);
  if (!entries.ok()) return entries.error();
  std::vector<std::string> names;
  names.reserve(entries.value().size());
  for (HostEntry& entry : entries.value()) names.push_back(std::move(entry.name));
  return names;
}

HostResult<bool> DosFiles::entry_exists(const std::string& directory, const std::string& name) {
  auto held = directory_at(directory);
  if (!held.ok()) return held.error();
  auto facts = held.value()->describe(name);
  if (facts.ok()) return true;
  if (facts.error().failure == HostFailure::file_not_found) return false;
  return facts.error();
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
HostResult<std::unique_ptr<OpenDosFile>> DosFiles::reach_entry(Location&& location, Access access,
                                                               OpenKind kind, Intent intent,
                                                               Reach reach) {
  // A drive root, or the working directory itself.
  if (location.name.empty()) {
    return refusal_of(location, HostFailure::access_denied, HostCause::directory);
  }
  // A message file is a disk file or nothing.
  const bool device_name = host_.is_device_name(location.name);
  if (device_name && kind == OpenKind::message) {
    return refusal_of(location, HostFailure::access_denied, HostCause::device);
  }
  auto held = directory_of(location);
  if (!held.ok()) return held.error();
  Directory directory = std::move(held.value());
  if (!location.found && !device_name) {
    return in_directory(*directory,
                        refusal_of(location, HostFailure::file_not_found, HostCause::unknown));
  }
  // A message file must not send the write elsewhere: its own link is
  // refused, not followed.
  auto reached = reach(*directory, location.name,
                       kind == OpenKind::message ? Links::not_followed : Links::follow);
  if (!reached.ok()) {
    HostError error = in_directory(*directory, reached.error());
    if (kind != OpenKind::message) error = with_dangling_link(*directory, location.name, error);
    // A pipe or device that cannot be opened as a message is refused as
    // one, whatever the host says of it.
    if (kind == OpenKind::message && error.cause == HostCause::device) {
      error.failure = HostFailure::access_denied;
    }
    // What the entry is says why better than the host's refusal does: the
    // host refuses a user what root may open and then has refused, and
    // the entry's attributes are the reason for every user alike.
    if (error.failure == HostFailure::access_denied) {
      auto facts = directory->describe(location.name);
      if (facts.ok()) {
        if (auto by_rules = entry_refusal(facts.value(), access, kind)) error.cause = *by_rules;
      }
    }
    // Another program's hold that refused the open, told by the host
    // without its kind: one that still lets the file be read is a shared
    // one, and a share mode that does is one that denies writing alone.
    if (error.failure == HostFailure::sharing_violation &&
        (error.cause == HostCause::unknown || error.cause == HostCause::share_mode)) {
      Reading reading = Reading::refused;
      if (access != Access::read &&
          directory->open(location.name, Access::read, Links::not_followed, Blocking::never).ok()) {
        reading = Reading::allowed;
      }
      error.cause =
          hold_in_the_way(hold_refusing(error.cause, reading), reading, access).value_or(error.cause);
    }
    return error;
  }
  std::unique_ptr<HostFile> file = std::move(reached.value());
  auto facts = file->describe();
  if (!facts.ok()) return facts.error();
  if (kind == OpenKind::message) {
    if (auto refused = not_as_listed(location, facts.value())) return *refused;
  }
  if (auto refused = entry_refusal(facts.value(), access, kind)) {
    return refusal_of(location, HostFailure::access_denied, *refused);
  }
  return make_file(std::move(file), std::move(directory), std::move(location), facts.value(),
                   access, intent);
}

std::optional<HostError> DosFiles::not_as_listed(const Location& location,
                                                 const EntryFacts& facts) const {
  // What is no regular file is refused for what it is: a link the listing
  // saw through is not the file it leads to.
  if (facts.kind != EntryKind::regular) return std::nullopt;
  std::optional<FileIdentity> listed;
  // The same string of the walk is the same directory, as in
  // directory_of().
  if (last_listed_ == nullptr || location.directory != last_listed_seen_) {
    if (last_listed_ == nullptr || last_listed_->first != *location.directory) {
      auto in = listed_.find(*location.directory);
      last_listed_ = in == listed_.end() ? nullptr : &*in;
    }
    if (last_listed_ != nullptr) last_listed_seen_ = location.directory;
  }
  if (last_listed_ != nullptr) {
    const Listed& in = last_listed_->second;
    if (auto at = in.names.position_of(location.name, location.name_hash)) {
      // A host that numbers no files gives no identity to hold it to.
      const FileIdentity& known = in.identities[*at];
      if (known.file != 0 && facts.identity.file != 0) listed = known;
    }
  }
  // Another file under the listed name, or reached through it by another
  // name of its own (a short name): the file listed has gone, and the one
  // found is not to be written. Both are in the listed directory; a volume
  // the host could not name for one of them is no difference.
  const bool volumes_differ = listed && listed->volume != 0 && facts.identity.volume != 0 &&
                              listed->volume != facts.identity.volume;
  if (listed && (listed->file != facts.identity.file || volumes_differ)) {
    return refusal_of(location, HostFailure::file_not_found, HostCause::replaced);
  }
  if (facts.named_otherwise) {
    // The listed file itself leads elsewhere: a link that the host showed
    // as a plain file, refused as every link among the messages is.
    if (listed) return refusal_of(location, HostFailure::access_denied, HostCause::symbolic_link);
    return refusal_of(location, HostFailure::file_not_found, HostCause::replaced);
  }
  return std::nullopt;
}

std::optional<HostCause> DosFiles::entry_refusal(const EntryFacts& facts, Access access,
                                                OpenKind kind) const {
  if (facts.kind == EntryKind::directory) return HostCause::directory;
  if (kind == OpenKind::message && facts.kind != EntryKind::regular) {
    return facts.kind == EntryKind::symbolic_link ? HostCause::symbolic_link : HostCause::device;
  }
  if (facts.kind != EntryKind::regular || access == Access::read) return std::nullopt;
  // The read-only attribute, which holds for root and for an Administrator
  // as well; and what the host keeps from any write at a position.
  if (facts.read_only) return HostCause::read_only_file;
  if (facts.immutable) return HostCause::immutable;
  if (facts.append_only) return HostCause::append_only_file;
  return std::nullopt;
}

std::optional<HostError> DosFiles::looked_refusal(const Location& location, const EntryFacts& facts,
                                                  Access access, std::string& untold) const {
  // The system's own answer for the open, as the open would have it: an
  // open that reads and writes needs both.
  const OpenAnswer& answer = access == Access::read    ? facts.reading
                             : access == Access::write ? facts.writing
                             : !facts.reading.allowed  ? facts.reading
                                                       : facts.writing;
  if (!answer.allowed && answer.failure != HostFailure::sharing_violation) {
    return refusal_of(location, answer.failure, answer.cause);
  }
  // Another program's hold meets the open, and the lock it would take, as
  // they meet the run's own.
  if (const auto in_the_way = looked_hold_in_the_way(facts, access)) {
    return refusal_of(location, HostFailure::sharing_violation, *in_the_way);
  }
  if (!answer.allowed) return refusal_of(location, answer.failure, answer.cause);
  if (!facts.others_lock) {
    untold = "another program's lock on it could not be told (" +
             std::string(unseen_locks(facts.locks_untold)) + ")";
  } else if (!facts.others_lock->shared_told && access != Access::read) {
    untold =
        "whether another program holds it open deny-write or locked shared, or has locked "
        "a part of it, which this host tells only to an open for writing or a lock";
  }
  return std::nullopt;
}

HostResult<Room> DosFiles::room_of(const Directory& directory) {
  for (const auto& [held, room] : rooms_) {
    if (held == directory) return room;
  }
  auto room = directory->room();
  if (room.ok()) rooms_.emplace_back(directory, room.value());
  return room;
}

void DosFiles::changing() { rooms_.clear(); }

std::optional<HostCause> DosFiles::growth_refusal(const Directory& directory, std::uint64_t size,
                                                  std::uint64_t end, std::uint64_t freed) {
  if (end <= size) return std::nullopt;
  if (!size_limit_) size_limit_ = host_.file_size_limit();
  if (size_limit_->ok() && size_limit_->value() && end > *size_limit_->value()) {
    return HostCause::file_size_limit;
  }
  auto room = room_of(directory);
  if (!room.ok()) return std::nullopt;  // acting will tell
  const std::uint64_t block = room.value().block_size == 0 ? 1 : room.value().block_size;
  const std::uint64_t more = (end + block - 1) / block - (size + block - 1) / block;
  if (more > room.value().free_blocks + (freed + block - 1) / block) return HostCause::disk_full;
  return std::nullopt;
}

HostResult<std::unique_ptr<DosFile>> DosFiles::open_entry(const std::string& full_path,
                                                          Access access, OpenKind kind,
                                                          Intent intent) {
  auto located = walk_.locate(full_path);
  if (!located.ok()) return located.error();
  // A look opens nothing of the file for reading or writing; every verdict
  // of the open is reached from what the entry is, by the same rules.
  auto reached = reach_entry(std::move(located.value()), access, kind, intent,
                             [&](HostDirectory& directory, const std::string& name, Links links) {
                               if (intent == Intent::look) return directory.look_at(name, links);
                               return directory.open(name, access, links,
                                                     kind == OpenKind::message ? Blocking::never
                                                                               : Blocking::may_wait);
                             });
  if (!reached.ok()) return reached.error();
  OpenDosFile& file = *reached.value();
  if (file.facts_.kind == EntryKind::regular) {
    // While the program holds a file it holds a lock of its own on it, as
    // DOS sharing has it: shared for reading, exclusive otherwise; another
    // program's lock in the way is a sharing violation, at once. A look
    // meets that lock in what the host tells of the entry.
    const LockKind kind = access == Access::read ? LockKind::shared : LockKind::exclusive;
    if (intent == Intent::look) {
      if (auto refused = looked_refusal(file.location_, file.facts_, access, file.untold_)) {
        return std::move(*refused);
      }
    } else if (auto locked = file.host_->lock(kind); !locked.ok()) {
      return lock_refused(locked.error(), kind);
    }
  }
  return std::unique_ptr<DosFile>(std::move(reached.value()));
}

std::string DosFiles::host_path(const std::string& full_path) {
  return host_.shown(walk_.host_path(full_path));
}

std::optional<HostError> DosFiles::not_a_file_name(const Location& location) const {
  // A drive root, or the working directory itself.
  if (location.name.empty()) {
    return refusal_of(location, HostFailure::access_denied, HostCause::directory);
  }
  if (host_.is_device_name(location.name)) {
    return refusal_of(location, HostFailure::access_denied, HostCause::device);
  }
  return std::nullopt;
}

HostResult<DosFiles::Target> DosFiles::file_target(const std::string& full_path) {
  auto located = walk_.locate(full_path);
  if (!located.ok()) return located.error();
  const Location& location = located.value();
  if (auto refused = not_a_file_name(location)) return std::move(*refused);
  auto directory = directory_at(*location.directory);
  if (!directory.ok()) return directory.error();
  return Target{location, directory.value()};
}

HostError DosFiles::removal_refused(HostDirectory& directory, const std::string& name,
                                    HostError error) {
  error = in_directory(directory, std::move(error));
  if (error.failure != HostFailure::access_denied) return error;
  auto folder = directory.describe();
  auto entry = directory.describe(name);
  if (folder.ok() && entry.ok()) {
    if (auto cause = kept_by(folder.value(), entry.value())) error.cause = *cause;
  }
  return error;
}

HostResult<Done> DosFiles::remove_read_only_too(HostDirectory& directory, const std::string& name,
                                                HostFile* through, const EntryFacts* known) {
  using ReadOnly = HostDirectory::ReadOnly;
  auto facts = known != nullptr ? HostResult<EntryFacts>(*known) : directory.describe(name);
  bool cleared = false;
  if (facts.ok() && facts.value().read_only && facts.value().kind == EntryKind::regular) {
    changing();
    auto clearing = directory.set_read_only(name, ReadOnly::cleared);
    if (!clearing.ok() && clearing.error().failure != HostFailure::not_supported) {
      return clearing.error();
    }
    cleared = clearing.ok();
  }
  changing();
  auto removed = through != nullptr ? directory.remove(name, *through) : directory.remove(name);
  // The file stays, and stays as it was: read-only. The removal's refusal
  // is what the run reports; a failure to put the attribute back is a
  // second one about the same file, and the first tells why it stays.
  if (!removed.ok() && cleared) (void)directory.set_read_only(name, ReadOnly::set);
  return removed;
}

HostResult<Done> DosFiles::remove_if_same(HostDirectory& directory, const Location& location,
                                          const FileIdentity& identity, HostFile* held) {
  const std::string& name = location.name;
  // While the run holds its own file open, no other file can take its
  // identity, so the name is looked at where it stands; otherwise a look
  // at what the name holds keeps that identity while it is compared.
  std::unique_ptr<HostFile> looked;
  if (held == nullptr) {
    auto opened = directory.look_at(name, Links::not_followed);
    if (!opened.ok()) return in_directory(directory, opened.error());
    looked = std::move(opened.value());
  }
  auto facts = looked ? looked->describe() : directory.describe(name);
  if (!facts.ok()) return in_directory(directory, facts.error());
  if (!(facts.value().identity == identity)) {
    return refusal_of(location, HostFailure::file_not_found, HostCause::replaced);
  }
  if (auto gone = remove_read_only_too(directory, name, held != nullptr ? held : looked.get(),
                                      &facts.value());
      !gone.ok()) {
    return removal_refused(directory, name, gone.error());
  }
  return Done{};
}

HostResult<Done> DosFiles::remove_entry(const std::string& full_path) {
  auto target = file_target(full_path);
  if (!target.ok()) return target.error();
  const Location& location = target.value().location;
  HostDirectory& directory = *target.value().directory;
  if (!location.found) {
    return in_directory(directory, refusal_of(location, HostFailure::file_not_found,
                                              HostCause::unknown));
  }
  auto removed = remove_read_only_too(directory, location.name);
  if (!removed.ok()) return removal_refused(directory, location.name, removed.error());
  walk_.removed(location);
  return Done{};
}

HostResult<std::vector<DirEntry>> DosFiles::list_entries(const std::string& full_dir,
                                                        const NameFilter& wanted) {
  auto located = walk_.locate_directory(full_dir);
  if (!located.ok()) return located.error();
  const std::string& path = located.value();
  // The working directory is listed as it was opened at the start; any
  // other directory is opened now, and its message files are then opened
  // in it: they are the files of the directory that was listed, even when
  // it is renamed or replaced by a link before they are flagged.
  auto directory = path == walk_.drives().working_directory ? directory_at(path)
                                                            : fresh_directory(path);
  if (!directory.ok()) {
    walk_.forget(path);
    return directory.error();
  }
  // Only the names the listing takes are looked at: a directory of many
  // other files costs one read of its names. Each entry's name and what
  // the listing shows of it are kept as it is read, and the entries are
  // made once they are all known, each in its place.
  struct Told {
    bool directory;
    bool hidden;
    std::uint64_t size;
    std::int64_t modified;
    FileIdentity identity;
  };
  NameList names;
  std::vector<Told> told;
  const EntryFacts untold;
  auto read = directory.value()->read_each(
      wanted, HostDirectory::Facts::yes, [&](std::string_view name, const EntryFacts* given) {
        const EntryFacts& facts = given != nullptr ? *given : untold;
        names.push_back(name);
        told.push_back(Told{facts.kind == EntryKind::directory, facts.hidden, facts.size,
                            facts.modified, facts.identity});
      });
  if (!read.ok()) {
    walk_.forget(path);
    return in_directory(*directory.value(), read.error());
  }
  std::vector<DirEntry> entries;
  entries.reserve(told.size());
  std::vector<FileIdentity> identities;
  identities.reserve(told.size());
  // The taken names are all the names unless a device is among them.
  std::optional<NameList> some;
  for (std::size_t at = 0; at < told.size(); ++at) {
    DirEntry& entry = entries.emplace_back();
    entry.name.append(names[at]);
    entry.directory = told[at].directory;
    entry.hidden = told[at].hidden;
    entry.size = told[at].size;
    entry.modified = told[at].modified;
    // A name that is a device in every directory would read back as the
    // device, not as this entry: it is listed as what it is, to be left
    // out, and is not taken.
    entry.device = host_.is_device_name(entry.name);
    if (entry.device && !some) {
      some.emplace();
      for (std::size_t before = 0; before < at; ++before) some->push_back(names[before]);
    }
    if (entry.device) continue;
    identities.push_back(told[at].identity);
    if (some) some->push_back(entry.name);
  }
  NameList taken = some ? std::move(*some) : std::move(names);
  // The walk keeps the names the listing took. Every spelling of a taken
  // name is taken too (DOS names and patterns do not see letter case), so
  // each message file is found among them; any other name misses and is
  // looked up on the disk again, as every cached miss is.
  Listed listed{DirectoryIndex(std::move(taken)), std::move(identities)};
  walk_.refresh(path, listed.names);
  // Which file each taken name was, beside what an earlier listing of the
  // directory took and this one did not.
  if (auto earlier = listed_.find(path); earlier != listed_.end()) {
    const Listed& before = earlier->second;
    for (std::size_t at = 0; at < before.names.names().size(); ++at) {
      const std::string_view name = before.names.names()[at];
      if (listed.names.position_of(name)) continue;
      listed.names.add(name);
      listed.identities.push_back(before.identities[at]);
    }
  }
  listed_.insert_or_assign(path, std::move(listed));
  return entries;
}

HostResult<Done> DosFiles::write_all(HostFile& file, const Location& location,
                                     std::string_view content) {
  changing();
  for (std::uint64_t at = 0; at < content.size();) {
    auto put = file.write_at(at, content.substr(at));
    if (!put.ok()) return put.error();
    // A write that takes nothing takes nothing for want of room.
    if (put.value() == 0) return refusal_of(location, HostFailure::disk_full, HostCause::disk_full);
    at += put.value();
  }
  return Done{};
}

bool DosFiles::held_by_another(HostDirectory& directory, const std::string& name, Intent intent) {
  // Only a regular file can be another run's; a link, a pipe or a device
  // under the name is not opened to be asked.
  auto facts = directory.describe(name);
  if (!facts.ok() || facts.value().kind != EntryKind::regular) return false;
  if (intent == Intent::look) {
    // What the host tells of the locks on it, read without taking one: the
    // exclusive lock a run holds stands in the way of the shared one.
    auto looked = directory.look_at(name, Links::not_followed);
    if (!looked.ok()) return looked.error().failure == HostFailure::sharing_violation;
    auto told = looked.value()->describe();
    return told.ok() && looked_hold_in_the_way(told.value(), Access::read).has_value();
  }
  // Asked by taking a shared lock of its own for a moment: the exclusive
  // one that a run holds on its DIRFILE from its making to its removal
  // stands in the way, and one that a killed run held went with it.
  auto opened = directory.open(name, Access::read, Links::not_followed, Blocking::never);
  if (!opened.ok()) return opened.error().failure == HostFailure::sharing_violation;
  auto locked = opened.value()->lock(LockKind::shared);
  return !locked.ok() && locked.error().failure == HostFailure::sharing_violation;
}

HostResult<Done> DosFiles::clear_leftover(HostDirectory& directory, const Location& location,
                                          Intent intent) {
  const std::string& name = location.name;
  if (held_by_another(directory, name, intent)) return name_in_use(location);
  // Whether it can go, a look has decided before from what it is.
  if (intent == Intent::look) return Done{};
  if (auto cleared = remove_read_only_too(directory, name);
      !cleared.ok() && cleared.error().failure != HostFailure::file_not_found) {
    HostError refused = removal_refused(directory, name, cleared.error());
    refused.earlier_entry = true;
    return refused;
  }
  return Done{};
}

HostError DosFiles::name_in_use(const Location& location) const {
  return refusal_of(location, HostFailure::sharing_violation, HostCause::locked_exclusive);
}

HostResult<DosFiles::Reached> DosFiles::make_whole(HostDirectory& directory, const Location& location,
                                                   std::string_view content) {
  const std::string& name = location.name;
  // Written without a name and only then named, where the file system
  // can: a run cut short leaves no partial file. Elsewhere the file is
  // made under its name; a partial one that a killed run leaves is never
  // read, since a run reads only the file it wrote, and the next run
  // removes it first. Either way it holds an exclusive lock of its own
  // while the run has it, as every file the program holds open does, and
  // that lock tells another run that it is no leftover.
  changing();
  auto unnamed = directory.create_unnamed(name, kOwnFileSharing);
  if (unnamed.ok()) {
    std::unique_ptr<HostFile> file = std::move(unnamed.value());
    // Locked before it has a name: no other run finds it without its lock.
    auto locked = file->lock(LockKind::exclusive);
    auto written = locked.ok() ? write_all(*file, location, content)
                               : HostResult<Done>(lock_refused(locked.error(), LockKind::exclusive));
    auto facts = written.ok() ? file->describe() : HostResult<EntryFacts>(written.error());
    HostResult<Done> named = facts.ok() ? HostResult<Done>(Done{}) : HostResult<Done>(facts.error());
    for (int attempt = 1; facts.ok(); ++attempt) {
      named = directory.link(*file, name);
      if (named.ok() || named.error().failure != HostFailure::already_exists) break;
      // Another file took the name meanwhile: a leftover goes, as the old
      // one did; another run's DIRFILE stays, and so does a name that
      // other runs keep taking.
      named = attempt < kNamingAttempts ? clear_leftover(directory, location) : name_in_use(location);
      if (!named.ok()) break;
    }
    if (named.ok()) return Reached{std::move(file), facts.value(), nullptr};
    file.reset();
    if (named.error().failure != HostFailure::not_supported) return named.error();
  } else if (unnamed.error().failure != HostFailure::not_supported) {
    return unnamed.error();
  }
  HostResult<std::unique_ptr<HostFile>> created = HostError{HostFailure::already_exists, ""};
  for (int attempt = 1;; ++attempt) {
    created = directory.create_new(name, kOwnFileSharing);
    if (created.ok() || created.error().failure != HostFailure::already_exists) break;
    // Between the old file's removal and this creation another run made
    // its own: it stays, and this run reads what it was to write.
    if (attempt == kNamingAttempts) return name_in_use(location);
    if (auto cleared = clear_leftover(directory, location); !cleared.ok()) return cleared.error();
  }
  if (!created.ok()) return created.error();
  std::unique_ptr<HostFile> made = std::move(created.value());
  // Locked at once. Another run that finds it in the moment before takes
  // it for a leftover and removes it; this run then reads back what it
  // wrote through its own file, or from what it was to write.
  auto locked = made->lock(LockKind::exclusive);
  auto written = locked.ok() ? write_all(*made, location, content)
                             : HostResult<Done>(lock_refused(locked.error(), LockKind::exclusive));
  auto facts = written.ok() ? made->describe() : HostResult<EntryFacts>(written.error());
  if (facts.ok()) return Reached{std::move(made), facts.value(), nullptr};
  // Nothing half written stays under the name, or the failure says that it
  // stays and why; whatever took the name since is not this run's to
  // remove. The file stays open until it is gone, so that no other file can
  // have its identity meanwhile.
  HostError error = facts.error();
  auto own = made->describe();
  auto gone = own.ok() ? remove_if_same(directory, location, own.value().identity, made.get())
                       : HostResult<Done>(own.error());
  if (!gone.ok() && gone.error().cause != HostCause::replaced &&
      gone.error().failure != HostFailure::file_not_found) {
    error.left_behind = std::make_shared<const HostError>(gone.error());
  }
  made.reset();
  // Where a file without its name cannot be written (a file system that
  // works by names), another run that made room for its own listing took
  // this one away.
  if (error.failure == HostFailure::file_not_found) error.cause = HostCause::taken_away;
  return error;
}

std::optional<HostError> DosFiles::replace_refusal(const Location& location,
                                                   const Directory& held, std::uint64_t size) {
  HostDirectory& directory = *held;
  auto folder = directory.describe();
  // Nothing is made where nothing can be removed again: it would stay for
  // good.
  if (folder.ok() && (folder.value().append_only || folder.value().immutable)) {
    return refusal_of(location, HostFailure::access_denied,
                      folder.value().append_only ? HostCause::append_only : HostCause::immutable);
  }
  // The old entry goes first: one that cannot go keeps the name, and the
  // room one that goes leaves is there for the new.
  std::uint64_t freed = 0;
  if (location.found) {
    auto old = directory.describe(location.name);
    std::optional<HostCause> kept;
    if (old.ok() && old.value().kind == EntryKind::directory) {
      kept = HostCause::directory;
    } else if (old.ok() && folder.ok()) {
      kept = kept_by(folder.value(), old.value());
    }
    if (kept) {
      HostError refused = refusal_of(location, HostFailure::access_denied, *kept);
      refused.earlier_entry = true;
      return refused;
    }
    if (old.ok() && old.value().kind == EntryKind::regular) freed = old.value().size;
  }
  if (auto allowed = directory.may_change(location.name); !allowed.ok()) return allowed.error();
  // A medium that counts its files may have room for the bytes and none
  // for another file; an old one that goes leaves its place.
  if (!location.found) {
    auto room = room_of(held);
    if (room.ok() && room.value().free_entries == 0u) {
      return refusal_of(location, HostFailure::disk_full, HostCause::no_free_entries);
    }
  }
  if (auto refused = growth_refusal(held, 0, size, freed)) {
    return refusal_of(location, HostFailure::disk_full, *refused);
  }
  return std::nullopt;
}

HostResult<Written> DosFiles::write_whole(const std::string& full_path, std::string_view content,
                                          Intent intent) {
  auto target = file_target(full_path);
  if (!target.ok()) return target.error();
  const Location& location = target.value().location;
  HostDirectory& directory = *target.value().directory;
  // Whatever keeps the new file from being made, the old one must not
  // stand in for it: while it is still there it goes, by the identity it
  // was found with, where it can and where no other run holds it as its
  // own; one that the rules keep (a directory, an entry its directory
  // keeps) stays. Once the old one is gone, nothing under the name is this
  // run's to remove but the file it made, which make_whole() takes away
  // itself. A look removes nothing.
  std::optional<FileIdentity> old;
  if (location.found && intent == Intent::act) {
    if (auto found = directory.describe(location.name);
        found.ok() && found.value().kind != EntryKind::directory) {
      old = found.value().identity;
    }
  }
  auto fail = [&](HostError error) {
    if (old && !held_by_another(directory, location.name, intent) &&
        remove_if_same(directory, location, *old).ok()) {
      walk_.removed(location);
    }
    return in_directory(directory, std::move(error));
  };
  if (auto refused = replace_refusal(location, target.value().directory, content.size())) {
    if (refused->earlier_entry) old.reset();
    return fail(std::move(*refused));
  }
  // The old file goes first, whatever it is: a symbolic link of the name is
  // removed, not written through. Where it cannot go, no file is made, and
  // the old one is not the new one. Another run's DIRFILE, still held, is
  // not an old one: it stays, and this run reads what it was to write. One
  // made after the look is met when the new one is named.
  if (location.found) {
    if (auto cleared = clear_leftover(directory, location, intent); !cleared.ok()) {
      return fail(cleared.error());
    }
    if (intent == Intent::act) {
      old.reset();
      walk_.removed(location);
    }
  }
  if (intent == Intent::look) {
    // The run holds DIRFILE open from its making to its removal; a
    // directory held as long stands for it, so that a run short of handles
    // is met too.
    // What that directory's open meets is what DIRFILE's would.
    if (auto held = host_.open_working_directory(); !held.ok()) {
      const HostError met = directory_sought(held.error());
      return fail(refusal_of(location, met.failure, met.cause));
    }
    // The run removes the earlier file first and its own at the end; a
    // directory that keeps its entries (append-only, immutable: a FUSE file
    // system that refuses deletes) would keep either, and the host that
    // does not tell those attributes cannot say.
    Written looked;
    auto folder = directory.describe();
    bool told = folder.ok() && folder.value().attributes_told;
    if (told && location.found) {
      auto entry = directory.describe(location.name);
      told = entry.ok() && entry.value().attributes_told;
    }
    if (!told) {
      looked.untold =
          "whether it can be removed, which the file system does not tell (it does not say whether "
          "the directory or the file is append-only or immutable)";
    }
    return looked;
  }
  auto made = make_whole(directory, location, content);
  if (!made.ok()) return fail(made.error());
  EntryFacts facts;
  facts.identity = made.value().facts.identity;
  facts.size = content.size();
  walk_.added(location);
  Location named = location;
  named.found = true;
  std::unique_ptr<OpenDosFile> file = make_file(std::move(made.value().file),
                                               Directory(target.value().directory),
                                               std::move(named), facts, Access::read_write,
                                               Intent::act);
  return Written{std::move(file), {}};
}

HostResult<std::uint64_t> DosFiles::room_on(char drive) {
  const auto& root = walk_.drives().root(drive);
  if (!root) return HostError{HostFailure::unknown_unit, ""};
  auto directory = directory_at(*root);
  if (!directory.ok()) return directory.error();
  auto room = room_of(directory.value());
  if (!room.ok()) return room.error();
  return room.value().free_blocks * room.value().block_size;
}

}  // namespace zandrel
