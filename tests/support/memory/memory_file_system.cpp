#include "support/memory/memory_file_system.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace zandrel {

namespace {

constexpr std::uint64_t kFreeBytes = 1u << 30;
// More links than this in a row are links that never end.
constexpr int kMostLinks = 16;

HostError failed(HostFailure failure, HostCause cause = HostCause::unknown) {
  return HostError{failure, "", cause};
}

// The components of a path in the tree, "/" having none.
std::vector<std::string> components_of(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string parent_of(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  return cut == 0 || cut == std::string::npos ? "/" : path.substr(0, cut);
}

std::string name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

MemoryFileSystem::MemoryFileSystem(std::string working)
    : working_(std::move(working)), root_(std::make_shared<Node>()) {
  root_->kind = EntryKind::directory;
  root_->medium = std::make_shared<Medium>();
}

MemoryFileSystem::~MemoryFileSystem() = default;

MemoryFileSystem::NodePtr MemoryFileSystem::find(const std::string& path, Links links,
                                                 bool* loop) const {
  std::vector<std::string> pending = components_of(path);
  std::reverse(pending.begin(), pending.end());
  NodePtr at = root_;
  for (int hops = 0; !pending.empty();) {
    const std::string name = pending.back();
    pending.pop_back();
    if (at->kind != EntryKind::directory) return nullptr;
    auto child = at->children.find(name);
    if (child == at->children.end()) return nullptr;
    NodePtr next = child->second;
    if (next->kind == EntryKind::symbolic_link && (!pending.empty() || links == Links::follow)) {
      if (++hops > kMostLinks) {
        if (loop != nullptr) *loop = true;
        return nullptr;
      }
      // What the link leads to stands in for it, the rest of the path after.
      std::vector<std::string> target = components_of(next->bytes);
      pending.insert(pending.end(), target.rbegin(), target.rend());
      at = root_;
      continue;
    }
    at = next;
  }
  return at;
}

MemoryFileSystem::NodePtr MemoryFileSystem::find_or_fail(const std::string& path) const {
  NodePtr node = find(path, Links::not_followed);
  if (!node) throw std::invalid_argument("no entry in the memory tree at " + path);
  return node;
}

std::string MemoryFileSystem::path_of(const Node& node) const {
  if (&node == root_.get()) return "/";
  if (node.parent == nullptr) return {};
  std::string above = path_of(*node.parent);
  if (above.empty()) return {};
  return join(above, node.name);
}

void MemoryFileSystem::attach(Node& directory, const std::string& name, const NodePtr& node) {
  if (auto old = directory.children.find(name); old != directory.children.end()) detach(*old->second);
  node->parent = &directory;
  node->name = name;
  directory.children[name] = node;
}

void MemoryFileSystem::detach(Node& node) {
  if (node.parent == nullptr) return;
  Node* directory = node.parent;
  node.parent = nullptr;
  directory->children.erase(node.name);
}

MemoryFileSystem::NodePtr MemoryFileSystem::make(const std::string& path, EntryKind kind) {
  add_directory(parent_of(path));
  NodePtr directory = find(parent_of(path), Links::follow);
  auto node = std::make_shared<Node>();
  node->kind = kind;
  node->id = next_id_++;
  node->medium = directory->medium;
  attach(*directory, name_of(path), node);
  return node;
}

void MemoryFileSystem::add_directory(const std::string& path) {
  if (path.empty() || path == "/") return;
  if (NodePtr there = find(path, Links::follow); there && there->kind == EntryKind::directory) return;
  make(path, EntryKind::directory);
}

void MemoryFileSystem::add_file(const std::string& path, std::string bytes) {
  make(path, EntryKind::regular)->bytes = std::move(bytes);
}

void MemoryFileSystem::add_link(const std::string& path, std::string target) {
  make(path, EntryKind::symbolic_link)->bytes = std::move(target);
}

void MemoryFileSystem::add_device(const std::string& path, EntryKind kind, std::string stream) {
  make(path, kind)->bytes = std::move(stream);
}

std::optional<std::string> MemoryFileSystem::file(const std::string& path) const {
  NodePtr node = find(path, Links::not_followed);
  if (!node || node->kind != EntryKind::regular) return std::nullopt;
  return node->bytes;
}

bool MemoryFileSystem::exists(const std::string& path) const {
  return find(path, Links::not_followed) != nullptr;
}

void MemoryFileSystem::remove_tree(const std::string& path) {
  NodePtr node = find(path, Links::not_followed);
  if (!node) return;
  // Everything below goes first, as a disk removes a tree: a handle held on
  // a directory of it finds it empty.
  std::vector<NodePtr> pending{node};
  while (!pending.empty()) {
    NodePtr next = pending.back();
    pending.pop_back();
    for (auto& [name, child] : next->children) pending.push_back(child);
    if (next->kind == EntryKind::directory) {
      for (auto& [name, child] : next->children) child->parent = nullptr;
      next->children.clear();
    }
  }
  detach(*node);
}

void MemoryFileSystem::move_tree(const std::string& from, const std::string& to) {
  NodePtr node = find_or_fail(from);
  add_directory(parent_of(to));
  NodePtr directory = find(parent_of(to), Links::follow);
  detach(*node);
  attach(*directory, name_of(to), node);
}

MemoryFileSystem::NodePtr MemoryFileSystem::copy_of(const Node& node) {
  auto copy = std::make_shared<Node>(node);
  copy->id = next_id_++;
  copy->parent = nullptr;
  copy->other_lock.reset();
  copy->readers = 0;
  copy->writer = false;
  copy->children.clear();
  for (const auto& [name, child] : node.children) {
    NodePtr inner = copy_of(*child);
    inner->parent = copy.get();
    copy->children[name] = inner;
  }
  return copy;
}

void MemoryFileSystem::copy_tree(const std::string& from, const std::string& to) {
  NodePtr copy = copy_of(*find_or_fail(from));
  add_directory(parent_of(to));
  attach(*find(parent_of(to), Links::follow), name_of(to), copy);
}

void MemoryFileSystem::set_read_only(const std::string& path) { find_or_fail(path)->read_only = true; }
void MemoryFileSystem::set_hidden(const std::string& path) { find_or_fail(path)->hidden = true; }
void MemoryFileSystem::set_modified(const std::string& path, std::int64_t seconds) {
  find_or_fail(path)->modified = seconds;
}
void MemoryFileSystem::set_append_only(const std::string& path) { find_or_fail(path)->append_only = true; }
void MemoryFileSystem::set_immutable(const std::string& path) { find_or_fail(path)->immutable = true; }
void MemoryFileSystem::set_sticky(const std::string& path) { find_or_fail(path)->sticky = true; }
void MemoryFileSystem::set_owned_by_another(const std::string& path) {
  find_or_fail(path)->owned_by_user = false;
}
void MemoryFileSystem::deny_writing(const std::string& path) { find_or_fail(path)->no_writing = true; }
void MemoryFileSystem::deny_opening(const std::string& path) { find_or_fail(path)->no_opening = true; }
void MemoryFileSystem::deny_search(const std::string& path) { find_or_fail(path)->no_search = true; }
void MemoryFileSystem::lock_by_another(const std::string& path, LockKind kind) {
  find_or_fail(path)->other_lock = kind;
}

void MemoryFileSystem::set_medium(const std::string& path, Medium kind) {
  add_directory(path);
  auto medium = std::make_shared<Medium>(kind);
  std::vector<Node*> pending{find(path, Links::follow).get()};
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    node->medium = medium;
    for (auto& [name, child] : node->children) pending.push_back(child.get());
  }
}

void MemoryFileSystem::set_full(const std::string& path) { set_medium(path, Medium{true, false}); }

void MemoryFileSystem::set_read_only_medium(const std::string& path) {
  set_medium(path, Medium{false, true});
}

void MemoryFileSystem::fail(Call call, HostError error, std::string match, int nth) {
  faults_.arm(call, std::move(error), std::move(match), nth);
}

std::optional<HostError> MemoryFileSystem::due(Call call, const std::string& name) {
  return faults_.due(call, name);
}

EntryFacts MemoryFileSystem::facts_of(const Node& node) const {
  EntryFacts facts;
  facts.kind = node.kind;
  facts.read_only = node.read_only;
  facts.hidden = node.hidden;
  facts.append_only = node.append_only;
  facts.immutable = node.immutable;
  facts.sticky = node.sticky;
  facts.owned_by_user = node.owned_by_user;
  facts.size = node.kind == EntryKind::regular ? node.bytes.size() : 0;
  facts.modified = node.modified;
  facts.identity = FileIdentity{1, node.id};
  return facts;
}

HostResult<MemoryFileSystem::NodePtr> MemoryFileSystem::directory_of(DirectoryHandle directory) const {
  auto at = directories_.find(directory);
  if (at == directories_.end()) return failed(HostFailure::other);
  return at->second;
}

MemoryFileSystem::OpenEntry* MemoryFileSystem::entry_of(HostHandle handle) {
  auto at = open_.find(handle);
  return at == open_.end() ? nullptr : &at->second;
}

HostHandle MemoryFileSystem::keep(OpenEntry entry) {
  const HostHandle handle = next_handle_++;
  open_.emplace(handle, std::move(entry));
  return handle;
}

HostResult<MemoryFileSystem::NodePtr> MemoryFileSystem::entry_in(const Node& directory,
                                                                 const std::string& name,
                                                                 Links links) const {
  if (directory.no_search || directory.no_opening) {
    return failed(HostFailure::access_denied, HostCause::permission_denied);
  }
  auto child = directory.children.find(name);
  if (child == directory.children.end()) return failed(HostFailure::file_not_found);
  NodePtr node = child->second;
  if (node->kind == EntryKind::symbolic_link && links == Links::follow) {
    bool loop = false;
    node = find(node->bytes, Links::follow, &loop);
    if (loop) return failed(HostFailure::access_denied, HostCause::link_loop);
    if (!node) return failed(HostFailure::file_not_found);
  }
  return node;
}

std::optional<HostError> MemoryFileSystem::names_fixed(const Node& directory, const Node* entry) const {
  if (directory.medium->read_only) {
    return failed(HostFailure::write_protected, HostCause::read_only_file_system);
  }
  if (directory.no_writing || directory.no_opening || directory.no_search) {
    return failed(HostFailure::access_denied, HostCause::permission_denied);
  }
  // The host says no more than a refusal: the rules above tell why.
  if (entry != nullptr && (directory.append_only || directory.immutable || entry->immutable ||
                           entry->append_only ||
                           (directory.sticky && !entry->owned_by_user && !directory.owned_by_user))) {
    return failed(HostFailure::access_denied, HostCause::permission_denied);
  }
  if (entry == nullptr && directory.immutable) {
    return failed(HostFailure::access_denied, HostCause::permission_denied);
  }
  return std::nullopt;
}

HostResult<DirectoryHandle> MemoryFileSystem::open_working_directory() {
  if (auto fault = due(Call::open_directory, working_)) return *fault;
  NodePtr node = find(working_, Links::follow);
  if (!node) return failed(HostFailure::file_not_found);
  if (node->kind != EntryKind::directory) {
    return failed(HostFailure::path_not_found, HostCause::not_a_directory);
  }
  const DirectoryHandle handle = next_handle_++;
  directories_.emplace(handle, node);
  return handle;
}

HostResult<DirectoryHandle> MemoryFileSystem::open_root(const std::string& path) {
  if (auto fault = due(Call::open_directory, path)) return *fault;
  bool loop = false;
  NodePtr node = find(path, Links::follow, &loop);
  if (loop) return failed(HostFailure::access_denied, HostCause::link_loop);
  if (!node) return failed(HostFailure::file_not_found);
  return hold_directory(std::move(node));
}

HostResult<DirectoryHandle> MemoryFileSystem::hold_directory(NodePtr node) {
  if (node->kind != EntryKind::directory) {
    return failed(HostFailure::path_not_found, HostCause::not_a_directory);
  }
  const DirectoryHandle handle = next_handle_++;
  directories_.emplace(handle, std::move(node));
  return handle;
}

HostResult<DirectoryHandle> MemoryFileSystem::open_directory(DirectoryHandle parent,
                                                             const std::string& name) {
  auto above = directory_of(parent);
  if (!above.ok()) return above.error();
  if (auto fault = due(Call::open_directory, join(path_of(*above.value()), name))) return *fault;
  auto node = entry_in(*above.value(), name, Links::follow);
  if (!node.ok()) return node.error();
  return hold_directory(node.value());
}

HostResult<Done> MemoryFileSystem::close_directory(DirectoryHandle directory) {
  if (directories_.erase(directory) == 0) return failed(HostFailure::other);
  return Done{};
}

HostResult<bool> MemoryFileSystem::removed(DirectoryHandle directory) {
  auto node = directory_of(directory);
  if (!node.ok()) return node.error();
  return path_of(*node.value()).empty();
}

HostResult<EntryFacts> MemoryFileSystem::describe_directory(DirectoryHandle directory) {
  auto node = directory_of(directory);
  if (!node.ok()) return node.error();
  if (auto fault = due(Call::describe, path_of(*node.value()))) return *fault;
  return facts_of(*node.value());
}

HostResult<std::vector<HostEntry>> MemoryFileSystem::read_directory(DirectoryHandle directory,
                                                                    const NameFilter& wanted,
                                                                    Facts facts) {
  auto node = directory_of(directory);
  if (!node.ok()) return node.error();
  const Node& folder = *node.value();
  if (auto fault = due(Call::read_directory, path_of(folder))) return *fault;
  if (folder.no_opening) return failed(HostFailure::access_denied, HostCause::permission_denied);
  std::vector<HostEntry> entries;
  for (const auto& [name, child] : folder.children) {
    if (!wanted(name)) continue;
    HostEntry entry{name, std::nullopt};
    if (facts == Facts::yes) {
      // Its names can be read; what they are cannot be looked up.
      if (folder.no_search) return failed(HostFailure::access_denied, HostCause::not_searchable);
      // A link is described by where it leads, unless that is nowhere.
      NodePtr shown = child;
      if (child->kind == EntryKind::symbolic_link) {
        if (NodePtr target = find(child->bytes, Links::follow)) shown = target;
      }
      entry.facts = facts_of(*shown);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

HostResult<EntryFacts> MemoryFileSystem::describe(DirectoryHandle directory,
                                                  const std::string& name) {
  auto folder = directory_of(directory);
  if (!folder.ok()) return folder.error();
  if (auto fault = due(Call::describe, join(path_of(*folder.value()), name))) return *fault;
  auto node = entry_in(*folder.value(), name, Links::not_followed);
  if (!node.ok()) return node.error();
  return facts_of(*node.value());
}

HostResult<std::string> MemoryFileSystem::link_target(DirectoryHandle directory,
                                                      const std::string& name) {
  auto folder = directory_of(directory);
  if (!folder.ok()) return folder.error();
  auto node = entry_in(*folder.value(), name, Links::not_followed);
  if (!node.ok()) return node.error();
  if (node.value()->kind != EntryKind::symbolic_link) return failed(HostFailure::other);
  return node.value()->bytes;
}

HostResult<HostHandle> MemoryFileSystem::open(DirectoryHandle directory, const std::string& name,
                                              Access access, Links links, Blocking blocking) {
  auto folder = directory_of(directory);
  if (!folder.ok()) return folder.error();
  if (auto fault = due(Call::open, join(path_of(*folder.value()), name))) return *fault;
  auto found = entry_in(*folder.value(), name, links);
  if (!found.ok()) return found.error();
  const Node& node = *found.value();
  const bool writes = access != Access::read;
  if (node.kind == EntryKind::symbolic_link) {
    return failed(HostFailure::access_denied, HostCause::symbolic_link);
  }
  if (node.no_opening) return failed(HostFailure::access_denied, HostCause::permission_denied);
  if (node.kind == EntryKind::directory && writes) {
    return failed(HostFailure::access_denied, HostCause::directory);
  }
  if (node.kind == EntryKind::other && writes && blocking == Blocking::never) {
    // A pipe that nobody reads.
    return failed(HostFailure::unknown_unit, HostCause::device);
  }
  if (writes && (node.no_writing || node.immutable || node.append_only)) {
    return failed(HostFailure::access_denied, HostCause::permission_denied);
  }
  if (writes && node.medium->read_only) {
    return failed(HostFailure::write_protected, HostCause::read_only_file_system);
  }
  OpenEntry entry;
  entry.node = found.value();
  entry.access = access;
  return keep(std::move(entry));
}

HostResult<HostHandle> MemoryFileSystem::look_at(DirectoryHandle directory, const std::string& name,
                                                 Links links) {
  auto folder = directory_of(directory);
  if (!folder.ok()) return folder.error();
  if (auto fault = due(Call::look_at, join(path_of(*folder.value()), name))) return *fault;
  auto found = entry_in(*folder.value(), name, links);
  if (!found.ok()) return found.error();
  OpenEntry entry;
  entry.node = found.value();
  entry.look_only = true;
  return keep(std::move(entry));
}

HostResult<EntryFacts> MemoryFileSystem::describe(HostHandle handle) {
  OpenEntry* entry = entry_of(handle);
  if (entry == nullptr) return failed(HostFailure::other);
  if (auto fault = due(Call::describe, path_of(*entry->node))) return *fault;
  return facts_of(*entry->node);
}

HostResult<Done> MemoryFileSystem::may_open(HostHandle handle, Access access) {
  OpenEntry* entry = entry_of(handle);
  if (entry == nullptr) return failed(HostFailure::other);
  const Node& node = *entry->node;
  const bool writes = access != Access::read;
  if (node.no_opening || (writes && (node.no_writing || node.immutable || node.append_only))) {
    return failed(HostFailure::access_denied, HostCause::permission_denied);
  }
  if (writes && node.medium->read_only) {
    return failed(HostFailure::write_protected, HostCause::read_only_file_system);
  }
  return Done{};
}

HostResult<Done> MemoryFileSystem::lock(HostHandle handle, LockKind kind) {
  OpenEntry* entry = entry_of(handle);
  if (entry == nullptr) return failed(HostFailure::other);
  Node& node = *entry->node;
  if (auto fault = due(Call::lock, path_of(node))) return *fault;
  const bool exclusive = kind == LockKind::exclusive;
  // The strongest lock on the file, another program's or one of the
  // program's own handles', is the one a lock table would tell of.
  std::optional<LockKind> held = node.other_lock;
  if (node.writer) held = LockKind::exclusive;
  if (!held && node.readers > 0) held = LockKind::shared;
  if (held && (exclusive || *held == LockKind::exclusive)) {
    return failed(HostFailure::sharing_violation, *held == LockKind::shared
                                                      ? HostCause::locked_shared
                                                      : HostCause::locked_exclusive);
  }
  if (exclusive) {
    node.writer = true;
  } else {
    ++node.readers;
  }
  entry->locked = kind;
  return Done{};
}

HostResult<OthersLock> MemoryFileSystem::others_lock(DirectoryHandle directory,
                                                     const std::string& name) {
  auto folder = directory_of(directory);
  if (!folder.ok()) return folder.error();
  auto node = entry_in(*folder.value(), name, Links::not_followed);
  if (!node.ok()) return node.error();
  if (locks_hidden_) return failed(HostFailure::not_supported);
  return OthersLock{node.value()->other_lock, true};
}

HostResult<std::size_t> MemoryFileSystem::read(HostHandle handle, std::optional<std::uint64_t> offset,
                                               std::span<char> buffer) {
  OpenEntry* entry = entry_of(handle);
  if (entry == nullptr) return failed(HostFailure::other);
  const Node& node = *entry->node;
  if (auto fault = due(Call::read, path_of(node))) return *fault;
  if (entry->look_only || entry->access == Access::write) return failed(HostFailure::access_denied);
  const std::size_t most = std::min(buffer.size(), read_chunk_);
  if (node.kind == EntryKind::character_device) {
    // Endless, or nothing at all.
    if (node.bytes.empty()) return std::size_t{0};
    for (std::size_t i = 0; i < most; ++i) {
      buffer[i] = node.bytes[entry->stream_position++ % node.bytes.size()];
    }
    return most;
  }
  const std::string& bytes = node.bytes;
  const std::size_t at = node.kind == EntryKind::regular && offset
                             ? static_cast<std::size_t>(std::min<std::uint64_t>(*offset, bytes.size()))
                             : std::min(entry->stream_position, bytes.size());
  const std::size_t n = std::min(most, bytes.size() - at);
  std::memcpy(buffer.data(), bytes.data() + at, n);
  if (!(node.kind == EntryKind::regular && offset)) entry->stream_position = at + n;
  return n;
}

HostResult<std::size_t> MemoryFileSystem::write_at(HostHandle handle, std::uint64_t offset,
                                                   std::string_view bytes) {
  OpenEntry* entry = entry_of(handle);
  if (entry == nullptr) return failed(HostFailure::other);
  Node& node = *entry->node;
  if (auto fault = due(Call::write, path_of(node))) return *fault;
  if (entry->access == Access::read || entry->look_only) return failed(HostFailure::access_denied);
  std::string& content = node.bytes;
  const auto position = static_cast<std::size_t>(offset);
  if (node.medium->full && position + bytes.size() > content.size()) {
    return failed(HostFailure::disk_full, HostCause::disk_full);
  }
  if (size_limit_ && position + bytes.size() > *size_limit_) {
    return failed(HostFailure::disk_full, HostCause::file_size_limit);
  }
  // Writing past the end fills the gap with NUL bytes, as a disk does.
  if (content.size() < position + bytes.size()) content.resize(position + bytes.size(), '\0');
  content.replace(position, bytes.size(), bytes);
  return bytes.size();
}

HostResult<Done> MemoryFileSystem::set_raw_mode(HostHandle handle) {
  if (entry_of(handle) == nullptr) return failed(HostFailure::other);
  return Done{};
}

HostResult<Done> MemoryFileSystem::close(HostHandle handle) {
  auto at = open_.find(handle);
  if (at == open_.end()) return failed(HostFailure::other);
  const OpenEntry entry = at->second;
  open_.erase(at);
  if (entry.locked) {
    if (*entry.locked == LockKind::shared) {
      --entry.node->readers;
    } else {
      entry.node->writer = false;
    }
  }
  if (auto fault = due(Call::close, path_of(*entry.node))) return *fault;
  return Done{};
}

HostResult<Done> MemoryFileSystem::remove(DirectoryHandle directory, const std::string& name) {
  auto folder = directory_of(directory);
  if (!folder.ok()) return folder.error();
  if (auto fault = due(Call::remove, join(path_of(*folder.value()), name))) return *fault;
  Node& parent = *folder.value();
  if (parent.no_search || parent.no_opening) {
    return failed(HostFailure::access_denied, HostCause::permission_denied);
  }
  auto child = parent.children.find(name);
  if (child == parent.children.end()) return failed(HostFailure::file_not_found);
  if (child->second->kind == EntryKind::directory) {
    return failed(HostFailure::access_denied, HostCause::directory);
  }
  if (auto refused = names_fixed(parent, child->second.get())) return *refused;
  detach(*child->second);
  return Done{};
}

HostResult<Done> MemoryFileSystem::remove_looked_at(HostHandle handle, DirectoryHandle directory,
                                                    const std::string& name) {
  OpenEntry* entry = entry_of(handle);
  if (entry == nullptr) return failed(HostFailure::other);
  auto folder = directory_of(directory);
  if (!folder.ok()) return folder.error();
  // Like the host that removes through the handle: the entry looked at
  // goes, whatever stands under the name now.
  if (entry->node->parent != folder.value().get() || entry->node->name != name) {
    return failed(HostFailure::file_not_found);
  }
  return remove(directory, name);
}

HostResult<HostHandle> MemoryFileSystem::create_unnamed(DirectoryHandle directory) {
  auto folder = directory_of(directory);
  if (!folder.ok()) return folder.error();
  if (auto fault = due(Call::create, path_of(*folder.value()))) return *fault;
  if (auto refused = names_fixed(*folder.value(), nullptr)) return *refused;
  if (path_of(*folder.value()).empty()) return failed(HostFailure::file_not_found);
  auto node = std::make_shared<Node>();
  node->id = next_id_++;
  node->medium = folder.value()->medium;
  OpenEntry entry;
  entry.node = node;
  entry.access = Access::read_write;
  return keep(std::move(entry));
}

HostResult<Done> MemoryFileSystem::name_unnamed(HostHandle handle, DirectoryHandle directory,
                                                const std::string& name) {
  OpenEntry* entry = entry_of(handle);
  if (entry == nullptr) return failed(HostFailure::other);
  auto folder = directory_of(directory);
  if (!folder.ok()) return folder.error();
  if (auto fault = due(Call::create, join(path_of(*folder.value()), name))) return *fault;
  if (auto refused = names_fixed(*folder.value(), nullptr)) return *refused;
  if (path_of(*folder.value()).empty()) return failed(HostFailure::file_not_found);
  if (folder.value()->children.contains(name)) return failed(HostFailure::already_exists);
  attach(*folder.value(), name, entry->node);
  return Done{};
}

HostResult<HostHandle> MemoryFileSystem::create_new(DirectoryHandle directory, const std::string& name) {
  auto folder = directory_of(directory);
  if (!folder.ok()) return folder.error();
  if (auto fault = due(Call::create, join(path_of(*folder.value()), name))) return *fault;
  if (auto refused = names_fixed(*folder.value(), nullptr)) return *refused;
  if (path_of(*folder.value()).empty()) return failed(HostFailure::file_not_found);
  if (folder.value()->children.contains(name)) return failed(HostFailure::already_exists);
  auto node = std::make_shared<Node>();
  node->id = next_id_++;
  node->medium = folder.value()->medium;
  attach(*folder.value(), name, node);
  OpenEntry entry;
  entry.node = node;
  entry.access = Access::read_write;
  return keep(std::move(entry));
}

HostResult<std::uint64_t> MemoryFileSystem::free_bytes(const std::string& root) {
  if (auto fault = due(Call::free_bytes, root)) return *fault;
  NodePtr node = find(root, Links::follow);
  if (node && node->medium->full) return std::uint64_t{0};
  return kFreeBytes;
}

HostResult<Done> MemoryFileSystem::may_change(DirectoryHandle directory) {
  auto folder = directory_of(directory);
  if (!folder.ok()) return folder.error();
  if (auto refused = names_fixed(*folder.value(), nullptr)) return *refused;
  return Done{};
}

// Bytes for blocks: a full medium has none left, any other plenty.
HostResult<Room> MemoryFileSystem::room(DirectoryHandle directory) {
  auto folder = directory_of(directory);
  if (!folder.ok()) return folder.error();
  return Room{folder.value()->medium->full ? 0 : kFreeBytes, 1, std::nullopt};
}

HostResult<std::optional<std::uint64_t>> MemoryFileSystem::file_size_limit() { return size_limit_; }

std::string MemoryFileSystem::join(const std::string& directory, const std::string& name) const {
  if (name.empty()) return directory;
  return directory == "/" ? "/" + name : directory + "/" + name;
}

// As on POSIX, a read-only file is removed as any other.
HostResult<Done> MemoryFileSystem::set_read_only(DirectoryHandle, const std::string&, ReadOnly) {
  return failed(HostFailure::not_supported);
}

}  // namespace zandrel
