#include "support/memory/memory_file_system.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/fault_matcher.h"

namespace zandrel {

namespace {

constexpr std::uint64_t kFreeBytes = 1u << 30;
// More links than this in a row are links that never end.
constexpr int kMostLinks = 16;
// What every entry shows unless a test sets its time: 9 September 2001,
// 01:46 UTC.
constexpr std::int64_t kModified = 1'000'000'000;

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

std::string joined(const std::string& directory, const std::string& name) {
  if (name.empty()) return directory;
  return directory == "/" ? "/" + name : directory + "/" + name;
}

// A fault armed for a call, naming the entry the call was about.
HostError named(HostError error, std::string path) {
  error.host_path = std::move(path);
  return error;
}

}  // namespace

// The tree and what holds for all of it, shared by the file system and
// every file and directory opened in it.
class MemoryTree {
 public:
  struct Medium {
    bool full = false;
    bool read_only = false;
  };
  struct Node;
  using NodePtr = std::shared_ptr<Node>;
  struct Node {
    EntryKind kind = EntryKind::regular;
    std::uint64_t id = 0;  // its identity, new for every entry made
    std::string bytes;     // a file's content, a link's target, a device's stream
    std::map<std::string, NodePtr> children;  // a directory's entries
    std::weak_ptr<Node> parent;  // the directory that names it; none once removed
    std::string name;            // its name there
    std::shared_ptr<Medium> medium;
    bool read_only = false;
    bool hidden = false;
    bool append_only = false;
    bool immutable = false;
    bool sticky = false;
    bool owned_by_user = true;
    bool no_writing = false;
    bool no_opening = false;
    bool no_search = false;
    std::int64_t modified = kModified;
    std::optional<LockKind> other_lock;
    int readers = 0;  // the program's own shared locks
    bool writer = false;
  };

  explicit MemoryTree(std::string working_path)
      : working(std::move(working_path)), root(std::make_shared<Node>()) {
    root->kind = EntryKind::directory;
    root->medium = std::make_shared<Medium>();
  }

  std::optional<HostError> due(MemoryFileSystem::Call call, const std::string& name) {
    return faults.due(call, name);
  }

  // The entry at `path`, the links on the way followed and the last one as
  // `links` says; nullptr when there is none, and `loop` set for links that
  // never end.
  NodePtr find(const std::string& path, Links links, bool* loop = nullptr) const {
    std::vector<std::string> pending = components_of(path);
    std::reverse(pending.begin(), pending.end());
    NodePtr at = root;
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
        at = root;
        continue;
      }
      at = next;
    }
    return at;
  }

  NodePtr find_or_fail(const std::string& path) const {
    NodePtr node = find(path, Links::not_followed);
    if (!node) throw std::invalid_argument("no entry in the memory tree at " + path);
    return node;
  }

  // The entry `name` in `directory`, its link followed as `links` says.
  HostResult<NodePtr> entry_in(const Node& directory, const std::string& name, Links links) const {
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

  // Where `node` stands in the tree; empty once it, or a directory above
  // it, has been removed.
  std::string path_of(const Node& node) const {
    if (&node == root.get()) return "/";
    const NodePtr above = node.parent.lock();
    if (!above) return {};
    std::string path = path_of(*above);
    if (path.empty()) return {};
    return joined(path, node.name);
  }

  static void attach(const NodePtr& directory, const std::string& name, const NodePtr& node) {
    if (auto old = directory->children.find(name); old != directory->children.end()) {
      detach(*old->second);
    }
    node->parent = directory;
    node->name = name;
    directory->children[name] = node;
  }

  static void detach(Node& node) {
    const NodePtr directory = node.parent.lock();
    node.parent.reset();
    if (directory) directory->children.erase(node.name);
  }

  // A new entry of `kind`, on the medium of `directory`, not yet named.
  NodePtr made(const Node& directory, EntryKind kind) {
    auto node = std::make_shared<Node>();
    node->kind = kind;
    node->id = next_id++;
    node->medium = directory.medium;
    return node;
  }

  NodePtr make(const std::string& path, EntryKind kind) {
    add_directory(parent_of(path));
    NodePtr directory = find(parent_of(path), Links::follow);
    NodePtr node = made(*directory, kind);
    attach(directory, name_of(path), node);
    return node;
  }

  void add_directory(const std::string& path) {
    if (path.empty() || path == "/") return;
    if (NodePtr there = find(path, Links::follow); there && there->kind == EntryKind::directory) {
      return;
    }
    make(path, EntryKind::directory);
  }

  NodePtr copy_of(const Node& node) {
    auto copy = std::make_shared<Node>(node);
    copy->id = next_id++;
    copy->parent.reset();
    copy->other_lock.reset();
    copy->readers = 0;
    copy->writer = false;
    copy->children.clear();
    for (const auto& [name, child] : node.children) {
      NodePtr inner = copy_of(*child);
      inner->parent = copy;
      copy->children[name] = inner;
    }
    return copy;
  }

  // What lies below `path` is on a medium of its own, of the kind given.
  void set_medium(const std::string& path, Medium kind) {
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

  static EntryFacts facts_of(const Node& node) {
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

  // What the user's permissions and the medium say to an open of `node`
  // for `access`, the one answer an open meets and a look tells.
  static OpenAnswer open_answer(const Node& node, Access access) {
    const bool writes = access != Access::read;
    if (node.no_opening || (writes && (node.no_writing || node.immutable || node.append_only))) {
      return OpenAnswer{false, HostFailure::access_denied, HostCause::permission_denied};
    }
    if (writes && node.medium->read_only) {
      return OpenAnswer{false, HostFailure::write_protected, HostCause::read_only_file_system};
    }
    return OpenAnswer{};
  }

  // Why the user may not make or remove names in `directory` (`entry`
  // being the one to remove, if any), if it may not.
  static std::optional<HostError> names_fixed(const Node& directory, const Node* entry) {
    if (directory.medium->read_only) {
      return failed(HostFailure::write_protected, HostCause::read_only_file_system);
    }
    if (directory.no_writing || directory.no_opening || directory.no_search) {
      return failed(HostFailure::access_denied, HostCause::permission_denied);
    }
    // The host says no more than a refusal: the rules above tell why.
    if (entry != nullptr &&
        (directory.append_only || directory.immutable || entry->immutable || entry->append_only ||
         (directory.sticky && !entry->owned_by_user && !directory.owned_by_user))) {
      return failed(HostFailure::access_denied, HostCause::permission_denied);
    }
    if (entry == nullptr && directory.immutable) {
      return failed(HostFailure::access_denied, HostCause::permission_denied);
    }
    return std::nullopt;
  }

  std::string working;
  NodePtr root;
  FaultMatcher<MemoryFileSystem::Call, HostError> faults;
  std::uint64_t next_id = 1;
  std::size_t read_chunk = static_cast<std::size_t>(-1);
  bool locks_hidden = false;
  std::optional<std::uint64_t> size_limit;
};

namespace {

using Call = MemoryFileSystem::Call;
using Node = MemoryTree::Node;
using NodePtr = MemoryTree::NodePtr;

// Whether a file is open to be read or written, or only to be looked at.
enum class Opened { to_use, to_look };

class MemoryFile final : public HostFile {
 public:
  // Opened as `name` in the directory at `directory`, as its failures name
  // it: where the entry stands now is what a fault is matched against.
  MemoryFile(std::shared_ptr<MemoryTree> tree, NodePtr node, Access access, Opened how,
             std::shared_ptr<const std::string> directory, std::string name)
      : tree_(std::move(tree)),
        node_(std::move(node)),
        access_(access),
        how_(how),
        directory_(std::move(directory)),
        name_(std::move(name)) {}
  // Its destruction is its close, counted as one where a fault waits for
  // it, as a disk's file closes its descriptor.
  ~MemoryFile() override {
    if (node_) (void)close();
  }

  HostResult<EntryFacts> describe() override {
    const Node& node = held();
    if (auto fault = tree_->due(Call::describe, tree_->path_of(node))) return named(*fault);
    EntryFacts facts = MemoryTree::facts_of(node);
    // Only a regular file's data is what an open for reading or writing
    // reaches and another program locks, as on a disk.
    if (how_ == Opened::to_look && node.kind == EntryKind::regular) {
      facts.reading = MemoryTree::open_answer(node, Access::read);
      facts.writing = MemoryTree::open_answer(node, Access::write);
      // The program holds no lock on a file it only looks at: every lock
      // told of is another program's.
      if (!tree_->locks_hidden) facts.others_lock = OthersLock{node.other_lock, true};
    }
    return facts;
  }

  HostResult<Done> lock(LockKind kind) override {
    Node& node = held();
    if (auto fault = tree_->due(Call::lock, tree_->path_of(node))) return named(*fault);
    // A file that only names its entry has nothing opened to lock.
    if (how_ == Opened::to_look) return named(failed(HostFailure::other));
    release();
    // The strongest lock on the file, another program's or one of the
    // program's own files', is the one a lock table would tell of.
    std::optional<LockKind> held_lock = node.other_lock;
    if (node.writer) held_lock = LockKind::exclusive;
    if (!held_lock && node.readers > 0) held_lock = LockKind::shared;
    if (held_lock && (kind == LockKind::exclusive || *held_lock == LockKind::exclusive)) {
      HostError refused = failed(HostFailure::sharing_violation);
      refused.lock_in_the_way = held_lock;
      return named(refused);
    }
    if (kind == LockKind::exclusive) {
      node.writer = true;
    } else {
      ++node.readers;
    }
    locked_ = kind;
    return Done{};
  }

  HostResult<std::size_t> read(std::optional<std::uint64_t> offset, std::span<char> buffer) override {
    const Node& node = held();
    if (auto fault = tree_->due(Call::read, tree_->path_of(node))) return named(*fault);
    if (how_ == Opened::to_look || access_ == Access::write) {
      return named(failed(HostFailure::access_denied));
    }
    const std::size_t most = std::min(buffer.size(), tree_->read_chunk);
    if (node.kind == EntryKind::character_device) {
      // Endless, or nothing at all.
      if (node.bytes.empty()) return std::size_t{0};
      for (std::size_t i = 0; i < most; ++i) {
        buffer[i] = node.bytes[stream_position_++ % node.bytes.size()];
      }
      return most;
    }
    const std::string& bytes = node.bytes;
    const bool positioned = node.kind == EntryKind::regular && offset;
    const std::size_t at =
        positioned ? static_cast<std::size_t>(std::min<std::uint64_t>(*offset, bytes.size()))
                   : std::min(stream_position_, bytes.size());
    const std::size_t n = std::min(most, bytes.size() - at);
    std::memcpy(buffer.data(), bytes.data() + at, n);
    if (!positioned) stream_position_ = at + n;
    return n;
  }

  HostResult<std::size_t> write_at(std::uint64_t offset, std::string_view bytes) override {
    Node& node = held();
    if (auto fault = tree_->due(Call::write, tree_->path_of(node))) return named(*fault);
    if (how_ == Opened::to_look || access_ == Access::read) {
      return named(failed(HostFailure::access_denied));
    }
    std::string& content = node.bytes;
    const auto position = static_cast<std::size_t>(offset);
    if (node.medium->full && position + bytes.size() > content.size()) {
      return named(failed(HostFailure::disk_full, HostCause::disk_full));
    }
    if (tree_->size_limit && position + bytes.size() > *tree_->size_limit) {
      return named(failed(HostFailure::disk_full, HostCause::file_size_limit));
    }
    // Writing past the end fills the gap with NUL bytes, as a disk does.
    if (content.size() < position + bytes.size()) content.resize(position + bytes.size(), '\0');
    content.replace(position, bytes.size(), bytes);
    return bytes.size();
  }

  HostResult<Done> set_raw_mode() override {
    held();
    return Done{};
  }

  HostResult<Done> close() override {
    const std::string path = tree_->path_of(held());
    release();
    node_.reset();
    if (auto fault = tree_->due(Call::close, path)) return named(*fault);
    return Done{};
  }

  // The entry the file is open on.
  const NodePtr& node() const {
    held();
    return node_;
  }

 private:
  // Asking a closed file anything is a fault of the caller's, never a
  // failure of the disk.
  Node& held() const {
    if (!node_) throw std::logic_error("a memory file asked after it was closed");
    return *node_;
  }

  HostError named(HostError error) const {
    error.host_path = joined(*directory_, name_);
    return error;
  }

  void release() {
    if (!locked_) return;
    if (*locked_ == LockKind::shared) {
      --node_->readers;
    } else {
      node_->writer = false;
    }
    locked_.reset();
  }

  std::shared_ptr<MemoryTree> tree_;
  NodePtr node_;
  Access access_;
  Opened how_;
  std::shared_ptr<const std::string> directory_;
  std::string name_;
  std::size_t stream_position_ = 0;  // of a pipe or device
  std::optional<LockKind> locked_;
};

// The directory `node`, opened by the path `path`, which its failures name.
HostResult<std::unique_ptr<HostDirectory>> held_directory(std::shared_ptr<MemoryTree> tree,
                                                          NodePtr node, std::string path);

class MemoryDirectory final : public HostDirectory {
 public:
  MemoryDirectory(std::shared_ptr<MemoryTree> tree, NodePtr node,
                  std::shared_ptr<const std::string> opened_as)
      : tree_(std::move(tree)), node_(std::move(node)), opened_as_(std::move(opened_as)) {}

  HostResult<std::unique_ptr<HostDirectory>> open_directory(const std::string& name) override {
    if (auto fault = tree_->due(Call::open_directory, path_of(name))) return at(name, *fault);
    auto node = tree_->entry_in(*node_, name, Links::follow);
    if (!node.ok()) return at(name, node.error());
    return held_directory(tree_, node.value(), joined(*opened_as_, name));
  }

  HostResult<EntryFacts> describe() override {
    if (auto fault = tree_->due(Call::describe, path())) return here(*fault);
    return MemoryTree::facts_of(*node_);
  }

  HostResult<bool> removed() override { return path().empty(); }

  HostResult<Done> may_change(const std::string& name) override {
    if (auto refused = MemoryTree::names_fixed(*node_, nullptr)) return at(name, *refused);
    return Done{};
  }

  // Bytes for blocks: a full medium has none left, any other plenty.
  HostResult<Room> room() override {
    if (auto fault = tree_->due(Call::room, path())) return here(*fault);
    return Room{node_->medium->full ? 0 : kFreeBytes, 1, std::nullopt};
  }

  HostResult<Done> read_each(const NameFilter& wanted, Facts facts,
                             const EntryTake& take) override {
    const Node& folder = *node_;
    if (auto fault = tree_->due(Call::read_directory, path())) return here(*fault);
    if (folder.no_opening) {
      return here(failed(HostFailure::access_denied, HostCause::permission_denied));
    }
    for (const auto& [name, child] : folder.children) {
      if (!wanted(name)) continue;
      if (facts == Facts::no) {
        take(name, nullptr);
        continue;
      }
      // Its names can be read; what they are cannot be looked up.
      if (folder.no_search) {
        return here(failed(HostFailure::access_denied, HostCause::not_searchable));
      }
      // A link is described by where it leads, unless that is nowhere.
      NodePtr shown = child;
      if (child->kind == EntryKind::symbolic_link) {
        if (NodePtr target = tree_->find(child->bytes, Links::follow)) shown = target;
      }
      const EntryFacts told = MemoryTree::facts_of(*shown);
      take(name, &told);
    }
    return Done{};
  }

  HostResult<EntryFacts> describe(const std::string& name) override {
    if (auto fault = tree_->due(Call::describe, path_of(name))) return at(name, *fault);
    auto node = tree_->entry_in(*node_, name, Links::not_followed);
    if (!node.ok()) return at(name, node.error());
    return MemoryTree::facts_of(*node.value());
  }

  HostResult<std::string> link_target(const std::string& name) override {
    auto node = tree_->entry_in(*node_, name, Links::not_followed);
    if (!node.ok()) return at(name, node.error());
    if (node.value()->kind != EntryKind::symbolic_link) return at(name, failed(HostFailure::other));
    return node.value()->bytes;
  }

  HostResult<std::unique_ptr<HostFile>> open(const std::string& name, Access access, Links links,
                                             Blocking blocking) override {
    if (auto fault = tree_->due(Call::open, path_of(name))) return at(name, *fault);
    auto found = tree_->entry_in(*node_, name, links);
    if (!found.ok()) return at(name, found.error());
    const Node& node = *found.value();
    const bool writes = access != Access::read;
    if (node.kind == EntryKind::symbolic_link) {
      return at(name, failed(HostFailure::access_denied, HostCause::symbolic_link));
    }
    if (node.no_opening) {
      return at(name, failed(HostFailure::access_denied, HostCause::permission_denied));
    }
    if (node.kind == EntryKind::directory && writes) {
      return at(name, failed(HostFailure::access_denied, HostCause::directory));
    }
    if (node.kind == EntryKind::other && writes && blocking == Blocking::never) {
      // A pipe that nobody reads.
      return at(name, failed(HostFailure::unknown_unit, HostCause::device));
    }
    if (const OpenAnswer answer = MemoryTree::open_answer(node, access); !answer.allowed) {
      return at(name, failed(answer.failure, answer.cause));
    }
    return file(found.value(), access, Opened::to_use, name);
  }

  HostResult<std::unique_ptr<HostFile>> look_at(const std::string& name, Links links) override {
    if (auto fault = tree_->due(Call::look_at, path_of(name))) return at(name, *fault);
    auto found = tree_->entry_in(*node_, name, links);
    if (!found.ok()) return at(name, found.error());
    return file(found.value(), Access::read, Opened::to_look, name);
  }

  HostResult<Done> remove(const std::string& name) override {
    if (auto fault = tree_->due(Call::remove, path_of(name))) return at(name, *fault);
    const Node& parent = *node_;
    if (parent.no_search || parent.no_opening) {
      return at(name, failed(HostFailure::access_denied, HostCause::permission_denied));
    }
    auto child = parent.children.find(name);
    if (child == parent.children.end()) return at(name, failed(HostFailure::file_not_found));
    if (child->second->kind == EntryKind::directory) {
      return at(name, failed(HostFailure::access_denied, HostCause::directory));
    }
    if (auto refused = MemoryTree::names_fixed(parent, child->second.get())) {
      return at(name, *refused);
    }
    MemoryTree::detach(*child->second);
    return Done{};
  }

  HostResult<Done> remove(const std::string& name, HostFile& file) override {
    const NodePtr& node = dynamic_cast<MemoryFile&>(file).node();
    // Like the host that removes through the open file: the entry it is
    // open on goes, whatever stands under the name now.
    if (node->parent.lock() != node_ || node->name != name) {
      return at(name, failed(HostFailure::file_not_found));
    }
    return remove(name);
  }

  // As on POSIX, a read-only file is removed as any other.
  HostResult<Done> set_read_only(const std::string& name, ReadOnly) override {
    return at(name, failed(HostFailure::not_supported));
  }

  // No other program opens a memory file: the sharing asked for is left
  // to the locks, as on POSIX.
  HostResult<std::unique_ptr<HostFile>> create_unnamed(const std::string& name, Sharing) override {
    if (auto fault = tree_->due(Call::create, path())) return at(name, *fault);
    if (auto refused = may_name()) return at(name, *refused);
    return file(tree_->made(*node_, EntryKind::regular), Access::read_write, Opened::to_use, name);
  }

  HostResult<Done> link(HostFile& file, const std::string& name) override {
    const NodePtr& node = dynamic_cast<MemoryFile&>(file).node();
    if (auto fault = tree_->due(Call::create, path_of(name))) return at(name, *fault);
    if (auto refused = may_name()) return at(name, *refused);
    if (node_->children.contains(name)) return at(name, failed(HostFailure::already_exists));
    if (!node->parent.expired()) {
      throw std::invalid_argument("only a memory file made without a name can be linked");
    }
    MemoryTree::attach(node_, name, node);
    return Done{};
  }

  HostResult<std::unique_ptr<HostFile>> create_new(const std::string& name, Sharing) override {
    if (auto fault = tree_->due(Call::create, path_of(name))) return at(name, *fault);
    if (auto refused = may_name()) return at(name, *refused);
    if (node_->children.contains(name)) return at(name, failed(HostFailure::already_exists));
    NodePtr node = tree_->made(*node_, EntryKind::regular);
    MemoryTree::attach(node_, name, node);
    return file(std::move(node), Access::read_write, Opened::to_use, name);
  }

 private:
  // Where the directory, or `name` in it, stands now: what a fault is
  // matched against.
  std::string path() const { return tree_->path_of(*node_); }
  std::string path_of(const std::string& name) const { return joined(path(), name); }

  // `error`, of a call on this directory or on `name` in it, naming the
  // entry by the path the directory was opened by.
  HostError here(HostError error) const {
    error.host_path = *opened_as_;
    return error;
  }
  HostError at(const std::string& name, HostError error) const {
    error.host_path = joined(*opened_as_, name);
    return error;
  }

  // Why no new name can be made here, if none can: a directory removed
  // meanwhile takes none.
  std::optional<HostError> may_name() const {
    if (auto refused = MemoryTree::names_fixed(*node_, nullptr)) return refused;
    if (path().empty()) return failed(HostFailure::file_not_found);
    return std::nullopt;
  }

  HostResult<std::unique_ptr<HostFile>> file(NodePtr node, Access access, Opened how,
                                             const std::string& name) const {
    return std::unique_ptr<HostFile>(
        std::make_unique<MemoryFile>(tree_, std::move(node), access, how, opened_as_, name));
  }

  std::shared_ptr<MemoryTree> tree_;
  NodePtr node_;
  std::shared_ptr<const std::string> opened_as_;
};

HostResult<std::unique_ptr<HostDirectory>> held_directory(std::shared_ptr<MemoryTree> tree,
                                                          NodePtr node, std::string path) {
  if (node->kind != EntryKind::directory) {
    return HostError{HostFailure::path_not_found, std::move(path), HostCause::not_a_directory};
  }
  return std::unique_ptr<HostDirectory>(std::make_unique<MemoryDirectory>(
      std::move(tree), std::move(node), std::make_shared<const std::string>(std::move(path))));
}

}  // namespace

MemoryFileSystem::MemoryFileSystem(std::string working)
    : tree_(std::make_shared<MemoryTree>(std::move(working))) {}

MemoryFileSystem::~MemoryFileSystem() = default;

void MemoryFileSystem::add_directory(const std::string& path) { tree_->add_directory(path); }

void MemoryFileSystem::add_file(const std::string& path, std::string bytes) {
  tree_->make(path, EntryKind::regular)->bytes = std::move(bytes);
}

void MemoryFileSystem::add_link(const std::string& path, std::string target) {
  tree_->make(path, EntryKind::symbolic_link)->bytes = std::move(target);
}

void MemoryFileSystem::add_device(const std::string& path, EntryKind kind, std::string stream) {
  tree_->make(path, kind)->bytes = std::move(stream);
}

std::optional<std::string> MemoryFileSystem::file(const std::string& path) const {
  NodePtr node = tree_->find(path, Links::not_followed);
  if (!node || node->kind != EntryKind::regular) return std::nullopt;
  return node->bytes;
}

bool MemoryFileSystem::exists(const std::string& path) const {
  return tree_->find(path, Links::not_followed) != nullptr;
}

void MemoryFileSystem::remove_tree(const std::string& path) {
  NodePtr node = tree_->find(path, Links::not_followed);
  if (!node) return;
  // Everything below goes first, as a disk removes a tree: a directory
  // held open in it finds it empty.
  std::vector<NodePtr> pending{node};
  while (!pending.empty()) {
    NodePtr next = pending.back();
    pending.pop_back();
    for (auto& [name, child] : next->children) pending.push_back(child);
    if (next->kind == EntryKind::directory) {
      for (auto& [name, child] : next->children) child->parent.reset();
      next->children.clear();
    }
  }
  MemoryTree::detach(*node);
}

void MemoryFileSystem::move_tree(const std::string& from, const std::string& to) {
  NodePtr node = tree_->find_or_fail(from);
  tree_->add_directory(parent_of(to));
  NodePtr directory = tree_->find(parent_of(to), Links::follow);
  MemoryTree::detach(*node);
  MemoryTree::attach(directory, name_of(to), node);
}

void MemoryFileSystem::copy_tree(const std::string& from, const std::string& to) {
  NodePtr copy = tree_->copy_of(*tree_->find_or_fail(from));
  tree_->add_directory(parent_of(to));
  MemoryTree::attach(tree_->find(parent_of(to), Links::follow), name_of(to), copy);
}

void MemoryFileSystem::set_read_only(const std::string& path) {
  tree_->find_or_fail(path)->read_only = true;
}
void MemoryFileSystem::set_hidden(const std::string& path) { tree_->find_or_fail(path)->hidden = true; }
void MemoryFileSystem::set_modified(const std::string& path, std::int64_t seconds) {
  tree_->find_or_fail(path)->modified = seconds;
}
void MemoryFileSystem::set_append_only(const std::string& path) {
  tree_->find_or_fail(path)->append_only = true;
}
void MemoryFileSystem::set_immutable(const std::string& path) {
  tree_->find_or_fail(path)->immutable = true;
}
void MemoryFileSystem::set_sticky(const std::string& path) { tree_->find_or_fail(path)->sticky = true; }
void MemoryFileSystem::set_owned_by_another(const std::string& path) {
  tree_->find_or_fail(path)->owned_by_user = false;
}
void MemoryFileSystem::deny_writing(const std::string& path) {
  tree_->find_or_fail(path)->no_writing = true;
}
void MemoryFileSystem::deny_opening(const std::string& path) {
  tree_->find_or_fail(path)->no_opening = true;
}
void MemoryFileSystem::deny_search(const std::string& path) {
  tree_->find_or_fail(path)->no_search = true;
}
void MemoryFileSystem::lock_by_another(const std::string& path, LockKind kind) {
  tree_->find_or_fail(path)->other_lock = kind;
}

void MemoryFileSystem::set_full(const std::string& path) {
  tree_->set_medium(path, MemoryTree::Medium{true, false});
}

void MemoryFileSystem::set_read_only_medium(const std::string& path) {
  tree_->set_medium(path, MemoryTree::Medium{false, true});
}

void MemoryFileSystem::set_read_chunk(std::size_t bytes) { tree_->read_chunk = bytes == 0 ? 1 : bytes; }
void MemoryFileSystem::hide_locks() { tree_->locks_hidden = true; }
void MemoryFileSystem::set_file_size_limit(std::uint64_t bytes) { tree_->size_limit = bytes; }

void MemoryFileSystem::fail(Call call, HostError error, std::string match, int nth) {
  tree_->faults.arm(call, std::move(error), std::move(match), nth);
}

// Opened by the path it stands at, as the POSIX host opens the one it
// found at the start.
HostResult<std::unique_ptr<HostDirectory>> MemoryFileSystem::open_working_directory() {
  const std::string& working = tree_->working;
  if (auto fault = tree_->due(Call::open_directory, working)) return named(*fault, working);
  NodePtr node = tree_->find(working, Links::follow);
  if (!node) return HostError{HostFailure::file_not_found, working};
  std::string path = tree_->path_of(*node);
  return held_directory(tree_, std::move(node), path.empty() ? working : std::move(path));
}

HostResult<std::unique_ptr<HostDirectory>> MemoryFileSystem::open_root(const std::string& path) {
  if (auto fault = tree_->due(Call::open_directory, path)) return named(*fault, path);
  bool loop = false;
  NodePtr node = tree_->find(path, Links::follow, &loop);
  if (loop) return HostError{HostFailure::access_denied, path, HostCause::link_loop};
  if (!node) return HostError{HostFailure::file_not_found, path};
  return held_directory(tree_, std::move(node), path);
}

HostResult<std::optional<std::uint64_t>> MemoryFileSystem::file_size_limit() {
  return tree_->size_limit;
}

std::string MemoryFileSystem::join(const std::string& directory, const std::string& name) const {
  return joined(directory, name);
}

FoundPath MemoryFileSystem::found_at(const std::string& path) const {
  FoundPath found;
  std::string prefix;
  MemoryTree::NodePtr at = tree_->root;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) {
      // Each step is looked up whole, so that a step past a file tells a
      // file on the way from nothing there.
      const bool on_a_file = at->kind != EntryKind::directory;
      prefix += "/" + path.substr(start, end - start);
      bool loop = false;
      at = tree_->find(prefix, Links::follow, &loop);
      if (loop) {
        found.kind = PathKind::link_loop;
        return found;
      }
      if (!at) {
        found.kind = on_a_file ? PathKind::not_a_directory : PathKind::nothing;
        return found;
      }
    }
    start = end + 1;
  }
  if (at->kind != EntryKind::directory) {
    found.kind = PathKind::not_a_directory;
    return found;
  }
  found.kind = PathKind::directory;
  found.path = tree_->path_of(*at);
  found.shown = found.path;
  return found;
}

}  // namespace zandrel
