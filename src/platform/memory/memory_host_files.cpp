/*
 * Serves DOS file operations from a tree held as one sorted map from path to node. A full path
 * goes through walk_, which yields a Location, and the node is then looked up in the map again. An
 * open handle stores a path, not a node, so reads, writes and closes find the node anew and must
 * cope with one that has gone. The program's own locks live on the node, taken by open and given
 * back by close. Listing, replacing and removing also tell walk_ the outcome.
 */
#include "platform/memory/memory_host_files.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zandrel {

namespace {

// What the listing shows for every entry: 9 September 2001, 01:46 UTC.
constexpr std::int64_t kModified = 1'000'000'000;
// 1,073,741,824 bytes, reported whatever the tree already holds.
constexpr std::uint64_t kFreeBytes = 1u << 30;

// Roots are indexed by drive letter, so 'C' - 'A' picks index 2.
DriveTable drive_c(std::string root, std::optional<std::string> current_directory) {
  DriveTable drives;
  drives.roots['C' - 'A'] = std::move(root);
  drives.current_drive = 'C';
  drives.current_directory = std::move(current_directory);
  return drives;
}

// A directory is not below itself. The separator test keeps "/netmail" from counting as below
// "/net": the prefix matches, but the next character is 'm'. For "/" the prefix already ends in
// the separator, so that test is waived.
bool below(const std::string& path, const std::string& directory) {
  return path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
         (directory == "/" || path[directory.size()] == '/');
}

}  // namespace

MemoryHostFiles::MemoryHostFiles(std::string c_root,
                                 std::optional<std::string> current_directory)
    : walk_(*this, drive_c(std::move(c_root), std::move(current_directory))) {}

// "/net/1.MSG" gives "/net". "/net" has its only slash at 0 and gives "/", not an empty string,
// which is what ends the recursion in add_directory.
std::string MemoryHostFiles::parent_of(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  return cut == 0 || cut == std::string::npos ? "/" : path.substr(0, cut);
}

// The root has no node of its own, so it is answered before the lookup.
bool MemoryHostFiles::is_directory(const std::string& path) const {
  if (path == "/") return true;
  auto at = nodes_.find(path);
  return at != nodes_.end() && at->second.directory;
}

// Parents are made first, up to the root. Repeating the call for an existing directory changes
// nothing.
void MemoryHostFiles::add_directory(const std::string& path) {
  if (path == "/" || path.empty()) return;
  add_directory(parent_of(path));
  nodes_[path].directory = true;
}

// Adding over an existing file reuses its node, so a read-only mark or lock set earlier stays, but
// the new id gives the file a new identity.
void MemoryHostFiles::add_file(const std::string& path, std::string bytes) {
  add_directory(parent_of(path));
  Node& node = nodes_[path];
  node.directory = false;
  node.bytes = std::move(bytes);
  node.id = next_id_++;
}

std::optional<std::string> MemoryHostFiles::file(const std::string& path) const {
  auto at = nodes_.find(path);
  if (at == nodes_.end() || at->second.directory) return std::nullopt;
  return at->second.bytes;
}

bool MemoryHostFiles::exists(const std::string& path) const {
  return path == "/" || nodes_.contains(path);
}

// Handles on removed files stay open: reading through them then yields 0 bytes, and writing fails.
void MemoryHostFiles::remove_tree(const std::string& path) {
  std::erase_if(nodes_, [&](const auto& entry) {
    return entry.first == path || below(entry.first, path);
  });
}

// Entries are gathered in a second map, so the loop never meets its own insertions. Moving "/net"
// to "/old" turns "/net/1.MSG" into "/old/1.MSG", and "/net" itself, with an empty tail, into
// "/old".
void MemoryHostFiles::move_tree(const std::string& from, const std::string& to) {
  std::map<std::string, Node> moved;
  for (auto& [path, node] : nodes_) {
    if (path == from || below(path, from)) moved.emplace(to + path.substr(from.size()), node);
  }
  // Removal comes before the merge, or a destination below `from` would be erased with the source.
  remove_tree(from);
  add_directory(parent_of(to));
  // merge does not overwrite: an entry already at a destination path stays, and the moved one is
  // dropped.
  nodes_.merge(moved);
}

// The entry must exist already, since at() throws for an unknown path; the same holds for
// lock_by_another.
void MemoryHostFiles::set_read_only(const std::string& path) { nodes_.at(path).read_only = true; }

void MemoryHostFiles::lock_by_another(const std::string& path, bool exclusive) {
  nodes_.at(path).other_lock = exclusive ? OtherLock::exclusive : OtherLock::shared;
}

HostResult<std::vector<std::string>> MemoryHostFiles::read_names(
    const std::string& directory) {
  if (!is_directory(directory)) return HostError{HostFailure::path_not_found, directory};
  std::vector<std::string> names;
  const std::string prefix = directory == "/" ? "/" : directory + "/";
  // The map is sorted, so paths sharing the prefix stand together and the scan can stop at the
  // first that lacks it. With "/net/", "/net/1.MSG" yields "1.MSG", while "/net/sub/2.MSG" has a
  // further slash and is skipped.
  for (auto at = nodes_.lower_bound(prefix);
       at != nodes_.end() && at->first.compare(0, prefix.size(), prefix) == 0; ++at) {
    if (at->first.find('/', prefix.size()) == std::string::npos) {
      names.push_back(at->first.substr(prefix.size()));
    }
  }
  return names;
}

// A missing parent is an error; a missing entry in an existing directory is simply false.
HostResult<bool> MemoryHostFiles::entry_exists(const std::string& path) {
  if (!is_directory(parent_of(path))) return HostError{HostFailure::path_not_found, path};
  return exists(path);
}

std::string MemoryHostFiles::join(const std::string& directory, const std::string& name) const {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

HostError MemoryHostFiles::missing(const Location& location) const {
  return HostError{is_directory(location.directory) ? HostFailure::file_not_found
                                                    : HostFailure::path_not_found,
                   location.path};
}

// Returns the first reason against opening, or nullopt. The order decides what is reported: a file
// both read-only and locked is refused for writing as read-only.
std::optional<HostError> MemoryHostFiles::refusal(const Location& location,
                                                  Access access) const {
  auto at = nodes_.find(location.path);
  // The lookup may have been served from the cache.
  if (!location.found || at == nodes_.end()) return missing(location);
  const Node& node = at->second;
  if (node.directory) return HostError{HostFailure::access_denied, location.path, HostCause::directory};
  const bool writing = access != Access::read;
  if (writing && node.read_only) {
    return HostError{HostFailure::access_denied, location.path, HostCause::read_only_file};
  }
  // Writing needs the file to itself, so any lock refuses it. Reading goes along with other
  // readers and another program's shared lock: with readers at 2, a third read passes and a write
  // does not.
  const bool refused = writing ? node.other_lock != OtherLock::none || node.readers > 0 || node.writer
                               : node.other_lock == OtherLock::exclusive || node.writer;
  if (refused) {
    return HostError{HostFailure::sharing_violation, location.path,
                     node.other_lock == OtherLock::shared ? HostCause::locked_shared
                                                          : HostCause::locked_exclusive};
  }
  return std::nullopt;
}

// Makes the same checks as open but takes no lock, so a later open can still be refused.
HostResult<Done> MemoryHostFiles::probe(const std::string& full_path, Access access, OpenKind) {
  auto located = walk_.locate(full_path);
  if (!located.ok()) return located.error();
  if (auto refused = refusal(located.value(), access)) return *refused;
  return Done{};
}

// The first number is 1 for every file, so only the id tells identities apart.
HostResult<FileIdentity> MemoryHostFiles::identity(HostHandle handle) {
  auto at = nodes_.find(open_.at(handle).path);
  if (at == nodes_.end()) return HostError{HostFailure::hardware_fault, open_.at(handle).path};
  return FileIdentity{1, at->second.id};
}

HostResult<HostHandle> MemoryHostFiles::open(const std::string& full_path, Access access,
                                             OpenKind) {
  auto located = walk_.locate(full_path);
  if (!located.ok()) return located.error();
  const Location& location = located.value();
  if (auto refused = refusal(location, access)) return *refused;
  Node& node = nodes_.at(location.path);
  const bool writing = access != Access::read;
  // refusal has ruled out a second writer, so a flag is enough here, while readers must be
  // counted.
  if (writing) {
    node.writer = true;
  } else {
    ++node.readers;
  }
  const HostHandle handle = next_handle_++;
  open_.emplace(handle, OpenFile{location.path, access, 0, 0});
  return handle;
}

HostResult<bool> MemoryHostFiles::is_character_device(HostHandle) { return false; }

HostResult<Done> MemoryHostFiles::set_raw_mode(HostHandle) { return Done{}; }

HostResult<std::size_t> MemoryHostFiles::read(HostHandle handle, std::span<char> buffer) {
  OpenFile& file = open_.at(handle);
  auto at = nodes_.find(file.path);
  if (at == nodes_.end()) return std::size_t{0};
  const std::string& bytes = at->second.bytes;
  // Clamping the position keeps the subtraction from wrapping below zero.
  const std::size_t left = bytes.size() - std::min(file.read_position, bytes.size());
  // With 10 bytes, position 8 and room for 4, 2 are delivered, and the next read gives 0.
  // read_chunk_ can cut a read short before the end, so only 0 means the end.
  const std::size_t n = std::min({buffer.size(), read_chunk_, left});
  std::memcpy(buffer.data(), bytes.data() + file.read_position, n);
  file.read_position += n;
  return n;
}

// Moves the write position only; reads keep their own. An offset past the end is accepted, and the
// gap is filled at the next write.
HostResult<Done> MemoryHostFiles::seek(HostHandle handle, std::uint64_t offset) {
  open_.at(handle).write_position = offset;
  return Done{};
}

HostResult<std::size_t> MemoryHostFiles::write(HostHandle handle, std::string_view bytes) {
  OpenFile& file = open_.at(handle);
  if (file.access == Access::read) return HostError{HostFailure::access_denied, file.path};
  auto at = nodes_.find(file.path);
  if (at == nodes_.end()) return HostError{HostFailure::hardware_fault, file.path};
  std::string& content = at->second.bytes;
  // Writing 2 bytes at 5 into 3 bytes of content first resizes it to 7, with NULs at 3 and 4. The
  // resize must precede replace, which throws when the position lies past the end.
  const auto position = static_cast<std::size_t>(file.write_position);
  // Writing past the end fills the gap with NUL bytes, as a disk does.
  if (content.size() < position + bytes.size()) content.resize(position + bytes.size(), '\0');
  content.replace(position, bytes.size(), bytes);
  file.write_position += bytes.size();
  return bytes.size();
}

// Closing an unknown handle succeeds and changes nothing.
HostResult<Done> MemoryHostFiles::close(HostHandle handle) {
  auto at = open_.find(handle);
  if (at == open_.end()) return Done{};
  if (auto node = nodes_.find(at->second.path); node != nodes_.end()) {
    if (at->second.access == Access::read) {
      --node->second.readers;
    } else {
      node->second.writer = false;
    }
  }
  open_.erase(at);
  return Done{};
}

std::string MemoryHostFiles::host_path(HostHandle handle) const {
  auto at = open_.find(handle);
  return at == open_.end() ? std::string() : at->second.path;
}

std::string MemoryHostFiles::host_path(const std::string& full_path) {
  return walk_.host_path(full_path);
}

HostResult<Done> MemoryHostFiles::remove(const std::string& full_path,
                                         const std::optional<FileIdentity>& only) {
  auto located = walk_.locate(full_path);
  if (!located.ok()) return located.error();
  const Location& location = located.value();
  auto at = nodes_.find(location.path);
  if (!location.found || at == nodes_.end()) return missing(location);
  if (at->second.directory) return HostError{HostFailure::access_denied, location.path};
  // With `only` given, a file that has since taken over the name has another id and is left alone.
  if (only && !(FileIdentity{1, at->second.id} == *only)) {
    return HostError{HostFailure::file_not_found, location.path, HostCause::replaced};
  }
  nodes_.erase(at);
  walk_.removed(location);
  return Done{};
}

HostResult<std::vector<DirEntry>> MemoryHostFiles::list_directory(const std::string& full_dir,
                                                                  const EntryFilter& wanted) {
  auto directory = walk_.locate_directory(full_dir);
  if (!directory.ok()) return directory.error();
  const std::string& path = directory.value();
  auto names = read_names(path);
  if (!names.ok()) {
    walk_.forget(path);
    return names.error();
  }
  std::vector<DirEntry> entries;
  for (const std::string& name : names.value()) {
    if (!wanted(name)) continue;
    const Node& node = nodes_.at(join(path, name));
    entries.push_back(DirEntry{name, node.directory, node.bytes.size(), kModified});
  }
  // walk_ gets all the names, not just the wanted ones. They are moved out only here, after the
  // loop has finished with them.
  walk_.refresh(path, std::move(names.value()));
  return entries;
}

// The identity returned can be passed to remove as `only`, which then deletes this file and no
// later one of the same name.
HostResult<FileIdentity> MemoryHostFiles::replace_file(const std::string& full_path,
                                                       std::string_view content) {
  auto located = walk_.locate(full_path);
  if (!located.ok()) return located.error();
  const Location& location = located.value();
  if (!is_directory(location.directory)) {
    return HostError{HostFailure::path_not_found, location.directory};
  }
  if (is_directory(location.path)) return HostError{HostFailure::access_denied, location.path};
  // A new file takes the name over whole, as a rename over it would.
  Node fresh;
  fresh.bytes = std::string(content);
  fresh.id = next_id_++;
  const FileIdentity written{1, fresh.id};
  nodes_.insert_or_assign(location.path, std::move(fresh));
  walk_.added(location);
  return written;
}

HostResult<std::uint64_t> MemoryHostFiles::free_bytes(char drive) {
  if (!walk_.drives().root(drive)) return HostError{HostFailure::unknown_unit, ""};
  return kFreeBytes;
}

}  // namespace zandrel
