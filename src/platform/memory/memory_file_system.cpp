/*
 * Keeps a whole tree of entries in one sorted map from absolute path to node, and answers
 * directory and file calls from it without touching a disk. Setup calls plant entries, flags,
 * other programs' locks and faults; the calls by handle then meet them. A handle stores a node's
 * id, not its path, and each call turns the id back into a path, so an open handle follows an
 * entry that is moved and finds nothing once the entry is removed or replaced. Calls that take a
 * fault ask due() for a planted one before they change the tree, except close(), which has let go
 * by then.
 */
#include "platform/memory/memory_file_system.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zandrel {

namespace {

constexpr std::uint64_t kFreeBytes = 1u << 30;
// Stands for "/" in directory handles. The root has no node of its own, so node_at("/") gives
// nullptr and the code asks for "/" separately wherever it may come up.
constexpr std::uint64_t kRootId = 0;
// More links than this in a row are links that never end.
constexpr int kMostLinks = 16;

// Strictly below: a directory is not below itself. The character after the prefix must be a slash,
// so "/ab" is not below "/a" though it starts with the same bytes; for "/" the slash is already
// the prefix.
bool below(const std::string& path, const std::string& directory) {
  return path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
         (directory == "/" || path[directory.size()] == '/');
}

HostError failed(HostFailure failure, HostCause cause = HostCause::unknown) {
  return HostError{failure, "", cause};
}

}  // namespace

MemoryFileSystem::MemoryFileSystem(std::string working) : working_(std::move(working)) {}

// "/a/b" gives "/a"; "/a", and a path without a slash, give "/". The recursion between make() and
// add_directory() ends because of that.
std::string MemoryFileSystem::parent_of(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  return cut == 0 || cut == std::string::npos ? "/" : path.substr(0, cut);
}

// Looks up the exact path and follows no link; callers that want links followed pass the path
// through resolved() first.
MemoryFileSystem::Node* MemoryFileSystem::node_at(const std::string& path) {
  auto at = nodes_.find(path);
  return at == nodes_.end() ? nullptr : &at->second;
}

const MemoryFileSystem::Node* MemoryFileSystem::node_at(const std::string& path) const {
  auto at = nodes_.find(path);
  return at == nodes_.end() ? nullptr : &at->second;
}

bool MemoryFileSystem::is_directory(const std::string& path) const {
  if (path == "/") return true;
  const Node* node = node_at(path);
  return node != nullptr && node->kind == EntryKind::directory;
}

// Makes the directories above first, then puts a fresh node at `path` over whatever stood there.
// The new id is what cuts old handles off from a replaced entry, and flags set on the old node are
// gone. For "/a/b/c" in an empty tree, "/a" gets its id first, then "/a/b", then the file.
MemoryFileSystem::Node& MemoryFileSystem::make(const std::string& path, EntryKind kind) {
  add_directory(parent_of(path));
  Node& node = nodes_[path];
  node = Node{};
  node.kind = kind;
  node.id = next_id_++;
  return node;
}

void MemoryFileSystem::add_directory(const std::string& path) {
  // A directory already there is kept with its id and flags; an entry of another kind at this path
  // is replaced by a directory.
  if (path == "/" || path.empty() || is_directory(path)) return;
  make(path, EntryKind::directory);
}

void MemoryFileSystem::add_file(const std::string& path, std::string bytes) {
  make(path, EntryKind::regular).bytes = std::move(bytes);
}

void MemoryFileSystem::add_link(const std::string& path, std::string target) {
  // The target shares the field that holds a file's content. resolved() puts it in place of the
  // path so far, so it has to be an absolute path.
  make(path, EntryKind::symbolic_link).bytes = std::move(target);
}

void MemoryFileSystem::add_device(const std::string& path, EntryKind kind) { make(path, kind); }

std::optional<std::string> MemoryFileSystem::file(const std::string& path) const {
  const Node* node = node_at(path);
  if (node == nullptr || node->kind != EntryKind::regular) return std::nullopt;
  return node->bytes;
}

bool MemoryFileSystem::exists(const std::string& path) const {
  return path == "/" || nodes_.contains(path);
}

// Handles open on the removed nodes stay in their tables; path_of() gives them an empty path from
// now on.
void MemoryFileSystem::remove_tree(const std::string& path) {
  std::erase_if(nodes_, [&](const auto& entry) {
    return entry.first == path || below(entry.first, path);
  });
}

// The nodes keep their ids, so handles open on them or on directories among them go on working
// under the new path. Moving "/a" to "/b" turns "/a/x" into "/b/x".
void MemoryFileSystem::move_tree(const std::string& from, const std::string& to) {
  std::map<std::string, Node> moved;
  for (auto& [path, node] : nodes_) {
    if (path == from || below(path, from)) moved.emplace(to + path.substr(from.size()), node);
  }
  remove_tree(from);
  // Made after the removal: were `to` below `from`, the removal would take a parent made earlier.
  // The merge then leaves an entry already at a destination path as it is and drops the moved one.
  add_directory(parent_of(to));
  nodes_.merge(moved);
}

void MemoryFileSystem::copy_tree(const std::string& from, const std::string& to) {
  std::map<std::string, Node> copied;
  for (const auto& [path, node] : nodes_) {
    if (path != from && !below(path, from)) continue;
    Node copy = node;
    // A copy is another entry, so it needs an id of its own; path_of() would otherwise find two
    // paths for one id. The copies are gathered aside so that the loop does not walk over what it
    // adds.
    copy.id = next_id_++;
    copied.emplace(to + path.substr(from.size()), copy);
  }
  add_directory(parent_of(to));
  nodes_.merge(copied);
}

// Like the setters after it that use at(), this throws std::out_of_range when nothing stands at
// `path`, and for "/" too. Add the entry first; adding it again resets the flag.
void MemoryFileSystem::set_read_only(const std::string& path) { nodes_.at(path).read_only = true; }
void MemoryFileSystem::set_hidden(const std::string& path) { nodes_.at(path).hidden = true; }
void MemoryFileSystem::set_modified(const std::string& path, std::int64_t seconds) {
  nodes_.at(path).modified = seconds;
}
void MemoryFileSystem::deny_writing(const std::string& path) { nodes_.at(path).no_writing = true; }
void MemoryFileSystem::deny_opening(const std::string& path) { nodes_.at(path).no_opening = true; }
void MemoryFileSystem::lock_by_another(const std::string& path, LockKind kind) {
  nodes_.at(path).other_lock = kind;
}

// Holds for what lies below `path`, not for `path` itself, and is compared by path when a call is
// made, so nothing needs to stand there yet.
void MemoryFileSystem::set_full(const std::string& path) { full_.push_back(path); }
void MemoryFileSystem::set_read_only_medium(const std::string& path) {
  read_only_media_.push_back(path);
}

bool MemoryFileSystem::on(const std::vector<std::string>& directories, const std::string& path) {
  for (const std::string& directory : directories) {
    if (below(path, directory)) return true;
  }
  return false;
}

// `match` is sought anywhere in the text the call gives to due(): the bare name for calls by name
// in a directory, the full path for calls on an open file and for opening or reading a directory.
// An empty `match` fits them all.
void MemoryFileSystem::fail(Call call, HostError error, std::string match, int nth) {
  faults_.push_back(Fault{call, std::move(error), std::move(match), nth});
}

// Counts down the calls that fit and fails only the one that reaches zero. With nth 2 the first
// such call goes from 2 to 1 and passes, the second reaches 0 and fails, and later ones pass
// again. A fault that fires ends the search, so faults planted after it do not count that call.
std::optional<HostError> MemoryFileSystem::due(Call call, const std::string& name) {
  for (Fault& fault : faults_) {
    if (fault.call != call || fault.remaining <= 0) continue;
    if (name.find(fault.match) == std::string::npos) continue;
    if (--fault.remaining == 0) return fault.error;
  }
  return std::nullopt;
}

// Searches every node, since the path of an id changes when its tree is moved. An empty result
// means that the entry is gone, and callers test for just that.
std::string MemoryFileSystem::path_of(std::uint64_t id) const {
  if (id == kRootId) return "/";
  for (const auto& [path, node] : nodes_) {
    if (node.id == id) return path;
  }
  return {};
}

// The present path of `name` in an open directory, whether or not such an entry exists; an empty
// name gives the directory's own path. nullopt when the handle is closed or its directory has
// gone.
std::optional<std::string> MemoryFileSystem::in_directory(DirectoryHandle directory,
                                                          const std::string& name) const {
  auto at = directories_.find(directory);
  if (at == directories_.end()) return std::nullopt;
  const std::string path = path_of(at->second);
  if (path.empty()) return std::nullopt;
  return join(path, name);
}

// Walks the path from the root and, at the first component that is a link, puts the target in its
// place and starts again. With "/a" a link to "/b/c", "/a/x" becomes "/b/c/x". A missing component
// is no error here: the path is returned and the caller's lookup fails. nullopt means too many
// links.
std::optional<std::string> MemoryFileSystem::resolved(std::string path) const {
  // The last pass must find no link, so 16 links in a row are still followed and a 17th gives
  // nullopt.
  for (int hops = 0; hops <= kMostLinks; ++hops) {
    // The links among the directories on the way first.
    std::string reached = "/";
    std::size_t start = 1;
    bool relinked = false;
    while (start <= path.size() && !relinked) {
      std::size_t end = path.find('/', start);
      if (end == std::string::npos) end = path.size();
      const std::string next = join(reached, path.substr(start, end - start));
      const Node* node = node_at(next);
      if (node != nullptr && node->kind == EntryKind::symbolic_link) {
        path = node->bytes + path.substr(end);
        relinked = true;
      } else {
        reached = next;
      }
      start = end + 1;
    }
    if (!relinked) return path;
  }
  return std::nullopt;
}

EntryFacts MemoryFileSystem::facts_of(const Node& node) const {
  EntryFacts facts;
  facts.kind = node.kind;
  facts.read_only = node.read_only;
  facts.hidden = node.hidden;
  // A link's target also lies in `bytes`, so only a regular file's length is told as a size.
  facts.size = node.kind == EntryKind::regular ? node.bytes.size() : 0;
  facts.modified = node.modified;
  // The first part is the same for every node, so two identities are equal exactly when their ids
  // are.
  facts.identity = FileIdentity{1, node.id};
  return facts;
}

HostResult<DirectoryHandle> MemoryFileSystem::open_working_directory() {
  return open_directory(working_);
}

HostResult<DirectoryHandle> MemoryFileSystem::open_directory(const std::string& path) {
  if (auto fault = due(Call::open_directory, path)) return *fault;
  const auto target = resolved(path);
  if (!target) return failed(HostFailure::access_denied, HostCause::link_loop);
  const Node* node = node_at(*target);
  if (*target != "/" && (node == nullptr || node->kind != EntryKind::directory)) {
    return failed(HostFailure::path_not_found,
                  node == nullptr ? HostCause::unknown : HostCause::not_a_directory);
  }
  const DirectoryHandle handle = next_handle_++;
  // Only the root gets this far without a node; any other missing path was refused above.
  directories_.emplace(handle, node == nullptr ? kRootId : node->id);
  return handle;
}

void MemoryFileSystem::close_directory(DirectoryHandle directory) { directories_.erase(directory); }

bool MemoryFileSystem::removed(DirectoryHandle directory) {
  auto at = directories_.find(directory);
  // A handle that was closed, or never given out, also counts as removed.
  return at == directories_.end() || path_of(at->second).empty();
}

HostResult<std::vector<NamedEntry>> MemoryFileSystem::read_directory(DirectoryHandle directory,
                                                                     const NameFilter& wanted,
                                                                     Facts facts) {
  const auto path = in_directory(directory, "");
  if (!path) return failed(HostFailure::path_not_found);
  const std::string& dir = *path;
  if (auto fault = due(Call::read_directory, dir)) return *fault;
  if (const Node* node = node_at(dir); node != nullptr && node->no_opening) {
    return failed(HostFailure::access_denied, HostCause::permission_denied);
  }
  std::vector<NamedEntry> entries;
  const std::string prefix = dir == "/" ? "/" : dir + "/";
  // The map is sorted, so all paths that start with the prefix stand together and the loop can
  // stop at the first that does not. For "/a" the prefix "/a/" keeps "/ab" out; "/a/b" is taken
  // and "/a/b/c" is skipped as lying deeper.
  for (auto at = nodes_.lower_bound(prefix);
       at != nodes_.end() && at->first.compare(0, prefix.size(), prefix) == 0; ++at) {
    if (at->first.find('/', prefix.size()) != std::string::npos) continue;
    NamedEntry entry{at->first.substr(prefix.size()), std::nullopt};
    // Asked before any facts are gathered, so links are resolved only for names that are wanted.
    if (!wanted(entry.name)) continue;
    if (facts == Facts::yes) {
      // A link is described by where it leads, unless that is nowhere.
      const auto target = resolved(at->first);
      const Node* shown = target ? node_at(*target) : nullptr;
      entry.facts = facts_of(shown != nullptr ? *shown : at->second);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Describes a link itself, unlike read_directory(), which describes what the link leads to.
HostResult<EntryFacts> MemoryFileSystem::describe(DirectoryHandle directory,
                                                  const std::string& name) {
  if (auto fault = due(Call::describe, name)) return *fault;
  const auto path = in_directory(directory, name);
  if (!path) return failed(HostFailure::path_not_found);
  if (const Node* folder = node_at(parent_of(*path)); folder != nullptr && folder->no_opening) {
    return failed(HostFailure::access_denied, HostCause::permission_denied);
  }
  const Node* node = node_at(*path);
  if (node == nullptr) return failed(HostFailure::file_not_found);
  return facts_of(*node);
}

// The shared first half of open(): finds the entry, follows a link there if allowed, and registers
// a handle. `path` is set to where the entry really is, past the links, so that the caller checks
// flags and medium of the target. On success the handle is already in `open_`, and a caller that
// then refuses must erase it.
HostResult<HostHandle> MemoryFileSystem::reach(DirectoryHandle directory, const std::string& name,
                                               Links links, std::string& path) {
  const auto in = in_directory(directory, name);
  if (!in) return failed(HostFailure::file_not_found);
  path = *in;
  // Only the directory that holds the name is asked, not the one a followed link leads into.
  if (const Node* folder = node_at(parent_of(path)); folder != nullptr && folder->no_opening) {
    return failed(HostFailure::access_denied, HostCause::permission_denied);
  }
  const Node* node = node_at(path);
  if (node == nullptr) return failed(HostFailure::file_not_found);
  if (node->kind == EntryKind::symbolic_link) {
    if (links == Links::not_followed) {
      return failed(HostFailure::access_denied, HostCause::symbolic_link);
    }
    const auto target = resolved(path);
    if (!target) return failed(HostFailure::access_denied, HostCause::link_loop);
    path = *target;
    node = node_at(path);
    if (node == nullptr) return failed(HostFailure::file_not_found);
  }
  if (node->no_opening) return failed(HostFailure::access_denied, HostCause::permission_denied);
  const HostHandle handle = next_handle_++;
  OpenEntry entry;
  entry.id = node->id;
  open_.emplace(handle, entry);
  return handle;
}

HostResult<HostHandle> MemoryFileSystem::open(DirectoryHandle directory, const std::string& name,
                                              Access access, Links links, Blocking blocking) {
  if (auto fault = due(Call::open, name)) return *fault;
  std::string path;
  auto reached = reach(directory, name, links, path);
  if (!reached.ok()) return reached;
  const Node& node = nodes_.at(path);
  // The first reason that fits is the one reported: a directory opened for writing says so even
  // when its medium is read-only too. Reading meets none of these refusals.
  std::optional<HostError> refused;
  if (node.kind == EntryKind::directory && access != Access::read) {
    refused = failed(HostFailure::access_denied, HostCause::directory);
  } else if (node.kind == EntryKind::other && access != Access::read && blocking == Blocking::never) {
    // A pipe that nobody reads.
    refused = failed(HostFailure::unknown_unit, HostCause::device);
  } else if (node.no_writing && access != Access::read) {
    refused = failed(HostFailure::access_denied, HostCause::permission_denied);
  } else if (access != Access::read && on(read_only_media_, path)) {
    refused = failed(HostFailure::write_protected, HostCause::read_only_file_system);
  }
  if (refused) {
    open_.erase(reached.value());
    return *refused;
  }
  // Set only once the open is granted; write_at() decides by it.
  open_.at(reached.value()).access = access;
  return reached;
}

// Does not ask about `no_opening`, on the entry or on its directory, so an entry that open()
// refuses can still be looked at; may_open() answers for it afterwards.
HostResult<HostHandle> MemoryFileSystem::look_at(DirectoryHandle directory, const std::string& name,
                                                 Links links) {
  if (auto fault = due(Call::look_at, name)) return *fault;
  const auto in = in_directory(directory, name);
  if (!in) return failed(HostFailure::file_not_found);
  const Node* node = node_at(*in);
  if (node == nullptr) return failed(HostFailure::file_not_found);
  std::string path = *in;
  if (node->kind == EntryKind::symbolic_link && links == Links::follow) {
    const auto target = resolved(path);
    if (!target) return failed(HostFailure::access_denied, HostCause::link_loop);
    node = node_at(*target);
    if (node == nullptr) return failed(HostFailure::file_not_found);
  }
  const HostHandle handle = next_handle_++;
  OpenEntry entry;
  entry.id = node->id;
  // Makes write_at() refuse this handle, whatever access the entry holds.
  entry.look_only = true;
  open_.emplace(handle, entry);
  return handle;
}

HostResult<EntryFacts> MemoryFileSystem::describe(HostHandle handle) {
  const std::string path = path_of(open_.at(handle).id);
  if (auto fault = due(Call::describe, path)) return *fault;
  const Node* node = node_at(path);
  // The handle is still open, but its node was removed or replaced in the meantime.
  if (node == nullptr) return failed(HostFailure::hardware_fault);
  return facts_of(*node);
}

HostResult<Done> MemoryFileSystem::may_open(HostHandle handle, Access access) {
  const Node* node = node_at(path_of(open_.at(handle).id));
  if (node == nullptr) return failed(HostFailure::file_not_found);
  if (node->no_opening || (node->no_writing && access != Access::read)) {
    return failed(HostFailure::access_denied, HostCause::permission_denied);
  }
  return Done{};
}

HostResult<Done> MemoryFileSystem::lock(HostHandle handle, LockKind kind) {
  OpenEntry& entry = open_.at(handle);
  const std::string path = path_of(entry.id);
  if (auto fault = due(Call::lock, path)) return *fault;
  Node* node = node_at(path);
  if (node == nullptr) return failed(HostFailure::hardware_fault);
  const bool exclusive = kind == LockKind::exclusive;
  // An exclusive lock is stopped by any other lock, a shared one only by an exclusive lock. With
  // another program's shared lock planted, a shared request succeeds and an exclusive one fails
  // with locked_shared.
  const bool in_the_way = exclusive ? node->other_lock || node->readers > 0 || node->writer
                                    : node->other_lock == LockKind::exclusive || node->writer;
  if (in_the_way) {
    return failed(HostFailure::sharing_violation, node->other_lock == LockKind::shared
                                                      ? HostCause::locked_shared
                                                      : HostCause::locked_exclusive);
  }
  if (exclusive) {
    node->writer = true;
  } else {
    ++node->readers;
  }
  // close() reads this to undo the right count.
  entry.locked = kind;
  return Done{};
}

// Tells only of a lock planted by lock_by_another(); locks taken through this file system's own
// handles are not reported.
std::optional<LockKind> MemoryFileSystem::others_lock(HostHandle handle) {
  const Node* node = node_at(path_of(open_.at(handle).id));
  return node == nullptr ? std::nullopt : node->other_lock;
}

HostResult<std::size_t> MemoryFileSystem::read(HostHandle handle, std::span<char> buffer) {
  OpenEntry& entry = open_.at(handle);
  const std::string path = path_of(entry.id);
  if (auto fault = due(Call::read, path)) return *fault;
  const Node* node = node_at(path);
  // An entry that has gone, or that is no regular file, reads as at its end rather than as a
  // failure.
  if (node == nullptr || node->kind != EntryKind::regular) return std::size_t{0};
  const std::string& bytes = node->bytes;
  // The inner min keeps this unsigned subtraction from wrapping below zero.
  const std::size_t left = bytes.size() - std::min(entry.read_position, bytes.size());
  // `read_chunk_` caps each read, so callers meet short reads. With a chunk of 4, a buffer of 10
  // and 6 bytes left, the calls give 4, then 2, then 0.
  const std::size_t n = std::min({buffer.size(), read_chunk_, left});
  std::memcpy(buffer.data(), bytes.data() + entry.read_position, n);
  entry.read_position += n;
  return n;
}

HostResult<std::size_t> MemoryFileSystem::write_at(HostHandle handle, std::uint64_t offset,
                                                   std::string_view bytes) {
  const OpenEntry& entry = open_.at(handle);
  const std::string path = path_of(entry.id);
  if (auto fault = due(Call::write, path)) return *fault;
  if (entry.access == Access::read || entry.look_only) return failed(HostFailure::access_denied);
  Node* node = node_at(path);
  if (node == nullptr) return failed(HostFailure::hardware_fault);
  std::string& content = node->bytes;
  const auto position = static_cast<std::size_t>(offset);
  // A full medium refuses only growth, and then writes nothing at all. In a file of 10 bytes, 2
  // bytes at offset 8 still fit; 3 bytes there would make 11 and fail.
  if (on(full_, path) && position + bytes.size() > content.size()) {
    return failed(HostFailure::disk_full, HostCause::disk_full);
  }
  // Writing past the end fills the gap with NUL bytes, as a disk does.
  if (content.size() < position + bytes.size()) content.resize(position + bytes.size(), '\0');
  content.replace(position, bytes.size(), bytes);
  return bytes.size();
}

HostResult<Done> MemoryFileSystem::set_raw_mode(HostHandle) { return Done{}; }

HostResult<Done> MemoryFileSystem::close(HostHandle handle) {
  auto at = open_.find(handle);
  if (at == open_.end()) return Done{};
  // Copied because the erase destroys the original, and the lock and the id are still needed.
  const OpenEntry entry = at->second;
  open_.erase(at);
  const std::string path = path_of(entry.id);
  if (Node* node = node_at(path); node != nullptr && entry.locked) {
    if (*entry.locked == LockKind::shared) {
      --node->readers;
    } else {
      node->writer = false;
    }
  }
  // Comes after the handle and its lock are gone, so a close that reports a failure has closed the
  // file all the same. A second close finds no handle and succeeds.
  if (auto fault = due(Call::close, path)) return *fault;
  return Done{};
}

// Removes the name itself: a link goes and its target stays. With `only` given, the entry must
// still be the one of that identity; if another was put under the name since, it stays and the
// cause is `replaced`.
HostResult<Done> MemoryFileSystem::remove(DirectoryHandle directory, const std::string& name,
                                          const std::optional<FileIdentity>& only) {
  if (auto fault = due(Call::remove, name)) return *fault;
  const auto path = in_directory(directory, name);
  if (!path) return failed(HostFailure::path_not_found);
  auto at = nodes_.find(*path);
  if (at == nodes_.end()) return failed(HostFailure::file_not_found);
  if (at->second.kind == EntryKind::directory) {
    return failed(HostFailure::access_denied, HostCause::directory);
  }
  if (only && !(facts_of(at->second).identity == *only)) {
    return failed(HostFailure::file_not_found, HostCause::replaced);
  }
  if (on(read_only_media_, *path)) {
    return failed(HostFailure::write_protected, HostCause::read_only_file_system);
  }
  if (const Node* folder = node_at(parent_of(*path)); folder != nullptr && folder->no_writing) {
    return failed(HostFailure::access_denied, HostCause::permission_denied);
  }
  nodes_.erase(at);
  return Done{};
}

// Replaces the entry `name` with a new file in one step; a link there is replaced, not followed.
// The identity returned is new even when a file of that name existed, and passing it to remove()
// as `only` removes this very file and no later one.
HostResult<FileIdentity> MemoryFileSystem::write_whole(DirectoryHandle directory,
                                                       const std::string& name,
                                                       std::string_view content) {
  if (auto fault = due(Call::write_whole, name)) return *fault;
  const auto path = in_directory(directory, name);
  if (!path) return failed(HostFailure::path_not_found);
  if (is_directory(*path)) return failed(HostFailure::access_denied, HostCause::directory);
  if (on(read_only_media_, *path)) {
    return failed(HostFailure::write_protected, HostCause::read_only_file_system);
  }
  // Stricter than write_at(): a full medium refuses here whatever the size, even content shorter
  // than the file it would replace.
  if (on(full_, *path)) return failed(HostFailure::disk_full, HostCause::disk_full);
  if (const Node* folder = node_at(parent_of(*path)); folder != nullptr && folder->no_writing) {
    return failed(HostFailure::access_denied, HostCause::permission_denied);
  }
  Node& fresh = make(*path, EntryKind::regular);
  fresh.bytes = std::string(content);
  return facts_of(fresh).identity;
}

// The same figure for every root, 1,073,741,824 bytes, also for one that set_full() marked.
HostResult<std::uint64_t> MemoryFileSystem::free_bytes(const std::string& root) {
  if (auto fault = due(Call::free_bytes, root)) return *fault;
  return kFreeBytes;
}

std::string MemoryFileSystem::join(const std::string& directory, const std::string& name) const {
  // in_directory() relies on this to get the directory's own path, without a slash at its end.
  if (name.empty()) return directory;
  return directory == "/" ? "/" + name : directory + "/" + name;
}

DriveTable memory_drives(const std::string& c_root, const std::string& working) {
  std::array<std::optional<std::string>, 26> roots;
  // Index 2, as index 0 is A:. The other 25 letters stay without a root.
  roots['C' - 'A'] = c_root;
  return plan_drives(roots, working);
}

MemoryHost::MemoryHost(const std::string& c_root, const std::string& working)
    : disk(working), files(disk, memory_drives(c_root, working)) {}

}  // namespace zandrel
