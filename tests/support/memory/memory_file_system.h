// A file system held in memory, for tests and fuzzing, behind the same
// mechanisms as a disk: a tree of directories, files, symbolic links and
// devices under the root "/", each with a time of its own; read-only
// files, attributes, entries the user may not write, open or search,
// other programs' locks of both kinds, full and read-only media, and a
// failure made to happen at any mechanism. A handle holds the entry it was
// opened on, not its path, so that an entry renamed or removed while open
// behaves as on a disk. The program's own handles lock as on a disk,
// shared for reading, exclusive otherwise. It decides nothing that DOS
// defines: the DOS rules over it are DosFiles', as over a disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/fault_matcher.h"
#include "platform/host_file_system.h"
#include "platform/host_paths.h"

namespace zandrel {

class MemoryFileSystem final : public HostFileSystem {
 public:
  // `working` is the path of the working directory in the tree.
  explicit MemoryFileSystem(std::string working = "/");
  ~MemoryFileSystem() override;

  // The tree, by path ("/net/1.MSG"); directories on the way are made.
  void add_directory(const std::string& path);
  void add_file(const std::string& path, std::string bytes);
  // A symbolic link to `target`, a path in the tree.
  void add_link(const std::string& path, std::string target);
  // A device: a character device (a terminal, /dev/zero), whose reads give
  // `stream` over and over, or nothing at all when it is empty (/dev/null);
  // or another kind (a pipe, a socket), whose reads give `stream` once.
  void add_device(const std::string& path, EntryKind kind = EntryKind::character_device,
                  std::string stream = "");
  // A file's bytes; nullopt when there is no file there.
  std::optional<std::string> file(const std::string& path) const;
  bool exists(const std::string& path) const;
  // Removes the entry and, for a directory, everything below it; handles
  // open on them keep what they hold.
  void remove_tree(const std::string& path);
  // Moves the entry and everything below it to `to`; handles follow it.
  void move_tree(const std::string& from, const std::string& to);
  // Copies the entry and everything below it to `to`, as new entries.
  void copy_tree(const std::string& from, const std::string& to);
  void set_read_only(const std::string& path);
  void set_hidden(const std::string& path);
  void set_modified(const std::string& path, std::int64_t seconds);
  // A file that may only grow, or a directory whose entries are never
  // removed; an entry that can be neither changed nor removed.
  void set_append_only(const std::string& path);
  void set_immutable(const std::string& path);
  // A directory whose entries only their owners may remove, and an entry
  // that belongs to another user than the one running the program.
  void set_sticky(const std::string& path);
  void set_owned_by_another(const std::string& path);
  // The user running the program may not open the entry for writing (a
  // directory: make or remove names in it), or not at all (a directory:
  // neither read nor search it), or may read a directory's names but not
  // look any of them up.
  void deny_writing(const std::string& path);
  void deny_opening(const std::string& path);
  void deny_search(const std::string& path);
  // Another program holds a lock on the file.
  void lock_by_another(const std::string& path, LockKind kind);
  // What lies below the directory `path`, now and made later, is on a
  // medium with no room left, or on a read-only one.
  void set_full(const std::string& path);
  void set_read_only_medium(const std::string& path);
  // Each read delivers at most `bytes`, as a pipe may.
  void set_read_chunk(std::size_t bytes) { read_chunk_ = bytes == 0 ? 1 : bytes; }
  // The host cannot tell other programs' locks (as where no lock table can
  // be read).
  void hide_locks() { locks_hidden_ = true; }
  // No file may grow beyond `bytes`, as a process's file size limit says.
  void set_file_size_limit(std::uint64_t bytes) { size_limit_ = bytes; }
  // What stands at the path `path`, as realpath and stat find it on a disk
  // (memory_paths.cpp).
  FoundPath found_at(const std::string& path) const;

  // The mechanisms, by name, for failures made to happen at them.
  enum class Call {
    open_directory,
    read_directory,
    describe,
    open,
    look_at,
    lock,
    read,
    write,
    close,
    remove,
    create,
    free_bytes,
  };
  // The `nth` call of `call` (counting from 1) whose name or path contains
  // `match` fails with `error` before anything is done.
  void fail(Call call, HostError error, std::string match = "", int nth = 1);

  HostResult<DirectoryHandle> open_working_directory() override;
  HostResult<DirectoryHandle> open_root(const std::string& path) override;
  HostResult<DirectoryHandle> open_directory(DirectoryHandle parent, const std::string& name) override;
  HostResult<Done> close_directory(DirectoryHandle directory) override;
  HostResult<bool> removed(DirectoryHandle directory) override;
  HostResult<EntryFacts> describe_directory(DirectoryHandle directory) override;
  HostResult<std::vector<HostEntry>> read_directory(DirectoryHandle directory,
                                                    const NameFilter& wanted,
                                                    Facts facts) override;
  HostResult<EntryFacts> describe(DirectoryHandle directory, const std::string& name) override;
  HostResult<std::string> link_target(DirectoryHandle directory, const std::string& name) override;
  HostResult<HostHandle> open(DirectoryHandle directory, const std::string& name, Access access,
                              Links links, Blocking blocking) override;
  HostResult<HostHandle> look_at(DirectoryHandle directory, const std::string& name,
                                 Links links) override;
  HostResult<EntryFacts> describe(HostHandle handle) override;
  HostResult<Done> may_open(HostHandle handle, Access access) override;
  HostResult<Done> lock(HostHandle handle, LockKind kind) override;
  HostResult<OthersLock> others_lock(DirectoryHandle directory, const std::string& name) override;
  HostResult<std::size_t> read(HostHandle handle, std::optional<std::uint64_t> offset,
                               std::span<char> buffer) override;
  HostResult<std::size_t> write_at(HostHandle handle, std::uint64_t offset,
                                   std::string_view bytes) override;
  HostResult<Done> set_raw_mode(HostHandle handle) override;
  HostResult<Done> close(HostHandle handle) override;
  HostResult<Done> remove(DirectoryHandle directory, const std::string& name) override;
  HostResult<Done> set_read_only(DirectoryHandle directory, const std::string& name,
                                 ReadOnly state) override;
  HostResult<Done> remove_looked_at(HostHandle handle, DirectoryHandle directory,
                                    const std::string& name) override;
  HostResult<HostHandle> create_unnamed(DirectoryHandle directory) override;
  HostResult<Done> name_unnamed(HostHandle handle, DirectoryHandle directory,
                                const std::string& name) override;
  HostResult<HostHandle> create_new(DirectoryHandle directory, const std::string& name) override;
  HostResult<std::uint64_t> free_bytes(const std::string& root) override;
  HostResult<Done> may_change(DirectoryHandle directory) override;
  HostResult<Room> room(DirectoryHandle directory) override;
  HostResult<std::optional<std::uint64_t>> file_size_limit() override;
  std::string join(const std::string& directory, const std::string& name) const override;

 private:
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
    Node* parent = nullptr;  // the directory that names it; none once removed
    std::string name;        // its name there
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
  struct OpenEntry {
    NodePtr node;
    Access access = Access::read;
    bool look_only = false;
    std::size_t stream_position = 0;  // of a pipe or device
    std::optional<LockKind> locked;
  };

  // What every entry shows unless a test sets its time: 9 September 2001,
  // 01:46 UTC.
  static constexpr std::int64_t kModified = 1'000'000'000;

  std::optional<HostError> due(Call call, const std::string& name);
  // The entry at `path`, the links on the way followed and the last one as
  // `links` says; nullptr when there is none, and `loop` set for links that
  // never end.
  NodePtr find(const std::string& path, Links links, bool* loop = nullptr) const;
  NodePtr find_or_fail(const std::string& path) const;
  // The entry `name` in `directory`, its link followed as `links` says.
  HostResult<NodePtr> entry_in(const Node& directory, const std::string& name, Links links) const;
  std::string path_of(const Node& node) const;
  NodePtr make(const std::string& path, EntryKind kind);
  void attach(Node& directory, const std::string& name, const NodePtr& node);
  static void detach(Node& node);
  NodePtr copy_of(const Node& node);
  EntryFacts facts_of(const Node& node) const;
  HostResult<NodePtr> directory_of(DirectoryHandle directory) const;
  // A new handle on `node`, which must be a directory.
  HostResult<DirectoryHandle> hold_directory(NodePtr node);
  OpenEntry* entry_of(HostHandle handle);
  // Why the user may not make or remove names in `directory`, if it may not.
  std::optional<HostError> names_fixed(const Node& directory, const Node* entry) const;
  HostHandle keep(OpenEntry entry);
  // What lies below `path` is on a medium of its own, of the kind given.
  void set_medium(const std::string& path, Medium kind);

  std::string working_;
  NodePtr root_;
  std::map<DirectoryHandle, NodePtr> directories_;
  std::map<HostHandle, OpenEntry> open_;
  FaultMatcher<Call, HostError> faults_;
  int next_handle_ = 3;
  std::uint64_t next_id_ = 1;
  std::size_t read_chunk_ = static_cast<std::size_t>(-1);
  bool locks_hidden_ = false;
  std::optional<std::uint64_t> size_limit_;
};

}  // namespace zandrel
