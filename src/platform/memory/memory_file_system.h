// A file system held in memory, for tests and fuzzing, behind the same
// mechanisms as a disk: directories, files, symbolic links and devices
// under the root "/", each with a time of its own; read-only files, files
// the user may not open, other programs' locks of both kinds, and a
// failure made to happen at any mechanism. The program's own handles lock
// as on a disk, shared for reading, exclusive otherwise. It decides nothing
// that DOS defines: the DOS rules over it are DosFiles', as over a disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/host_file_system.h"

namespace zandrel {

class MemoryFileSystem final : public HostFileSystem {
 public:
  // `working` is the path of the working directory in the tree.
  explicit MemoryFileSystem(std::string working = "/");

  // The tree, by path ("/net/1.MSG"); directories on the way are made.
  void add_directory(const std::string& path);
  void add_file(const std::string& path, std::string bytes);
  // A symbolic link to `target`, a path in the tree.
  void add_link(const std::string& path, std::string target);
  // A device: a character device (a terminal, /dev/null) or another kind
  // (a pipe, a socket).
  void add_device(const std::string& path, EntryKind kind = EntryKind::character_device);
  // A file's bytes; nullopt when there is no file there.
  std::optional<std::string> file(const std::string& path) const;
  bool exists(const std::string& path) const;
  // Removes the entry and, for a directory, everything below it.
  void remove_tree(const std::string& path);
  // Moves the entry and everything below it to `to`; handles follow it.
  void move_tree(const std::string& from, const std::string& to);
  // Copies the entry and everything below it to `to`, as new entries.
  void copy_tree(const std::string& from, const std::string& to);
  void set_read_only(const std::string& path);
  void set_hidden(const std::string& path);
  void set_modified(const std::string& path, std::int64_t seconds);
  // The user running the program may not open the entry for writing, or
  // not at all; a directory it may not open cannot be read or searched.
  void deny_writing(const std::string& path);
  void deny_opening(const std::string& path);
  // Another program holds a lock on the file.
  void lock_by_another(const std::string& path, LockKind kind);
  // What lies below the directory `path` is on a medium with no room left,
  // or on a read-only one.
  void set_full(const std::string& path);
  void set_read_only_medium(const std::string& path);
  // Each read delivers at most `bytes`, as a pipe may.
  void set_read_chunk(std::size_t bytes) { read_chunk_ = bytes == 0 ? 1 : bytes; }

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
    write_whole,
    free_bytes,
  };
  // The `nth` call of `call` (counting from 1) whose name or path contains
  // `match` fails with `error` before anything is done.
  void fail(Call call, HostError error, std::string match = "", int nth = 1);

  HostResult<DirectoryHandle> open_working_directory() override;
  HostResult<DirectoryHandle> open_directory(const std::string& path) override;
  void close_directory(DirectoryHandle directory) override;
  bool removed(DirectoryHandle directory) override;
  HostResult<std::vector<NamedEntry>> read_directory(DirectoryHandle directory,
                                                     const NameFilter& wanted,
                                                     Facts facts) override;
  HostResult<EntryFacts> describe(DirectoryHandle directory, const std::string& name) override;
  HostResult<HostHandle> open(DirectoryHandle directory, const std::string& name, Access access,
                              Links links, Blocking blocking) override;
  HostResult<HostHandle> look_at(DirectoryHandle directory, const std::string& name,
                                 Links links) override;
  HostResult<EntryFacts> describe(HostHandle handle) override;
  HostResult<Done> may_open(HostHandle handle, Access access) override;
  HostResult<Done> lock(HostHandle handle, LockKind kind) override;
  std::optional<LockKind> others_lock(HostHandle handle) override;
  HostResult<std::size_t> read(HostHandle handle, std::span<char> buffer) override;
  HostResult<std::size_t> write_at(HostHandle handle, std::uint64_t offset,
                                   std::string_view bytes) override;
  HostResult<Done> set_raw_mode(HostHandle handle) override;
  HostResult<Done> close(HostHandle handle) override;
  HostResult<Done> remove(DirectoryHandle directory, const std::string& name,
                          const std::optional<FileIdentity>& only) override;
  HostResult<FileIdentity> write_whole(DirectoryHandle directory, const std::string& name,
                                       std::string_view content) override;
  HostResult<std::uint64_t> free_bytes(const std::string& root) override;
  std::string join(const std::string& directory, const std::string& name) const override;

 private:
  struct Node {
    EntryKind kind = EntryKind::regular;
    std::uint64_t id = 0;  // its identity, new for every entry made
    std::string bytes;     // a file's content, a link's target
    bool read_only = false;
    bool hidden = false;
    bool no_writing = false;
    bool no_opening = false;
    std::int64_t modified = kModified;
    std::optional<LockKind> other_lock;
    int readers = 0;  // the program's own shared locks
    bool writer = false;
  };
  struct OpenEntry {
    std::uint64_t id = 0;
    Access access = Access::read;
    bool look_only = false;
    std::size_t read_position = 0;
    std::optional<LockKind> locked;
  };
  struct Fault {
    Call call;
    HostError error;
    std::string match;
    int remaining;
  };

  // What every entry shows unless a test sets its time: 9 September 2001,
  // 01:46 UTC.
  static constexpr std::int64_t kModified = 1'000'000'000;

  std::optional<HostError> due(Call call, const std::string& name);
  static std::string parent_of(const std::string& path);
  bool is_directory(const std::string& path) const;
  Node* node_at(const std::string& path);
  const Node* node_at(const std::string& path) const;
  std::string path_of(std::uint64_t id) const;
  // The path of `name` in the directory behind `directory`; nullopt when
  // the directory has gone.
  std::optional<std::string> in_directory(DirectoryHandle directory, const std::string& name) const;
  // Where `path` leads, its links followed; nullopt for links that never end.
  std::optional<std::string> resolved(std::string path) const;
  Node& make(const std::string& path, EntryKind kind);
  EntryFacts facts_of(const Node& node) const;
  HostResult<HostHandle> reach(DirectoryHandle directory, const std::string& name, Links links,
                               std::string& path);

  // Whether `path` lies below one of `directories`.
  static bool on(const std::vector<std::string>& directories, const std::string& path);

  std::string working_;
  std::vector<std::string> full_;
  std::vector<std::string> read_only_media_;
  std::map<std::string, Node> nodes_;  // by path; the root is implied
  std::map<DirectoryHandle, std::uint64_t> directories_;  // the directory's id (0: the root)
  std::map<HostHandle, OpenEntry> open_;
  std::vector<Fault> faults_;
  int next_handle_ = 3;
  std::uint64_t next_id_ = 1;
  std::size_t read_chunk_ = static_cast<std::size_t>(-1);
};

// The drives of a memory tree: C: at its directory `c_root`, the run
// working in `working` (outside C:'s root: on no drive).
DriveTable memory_drives(const std::string& c_root, const std::string& working);

// A memory file system and the DOS rules over it, as tests and fuzz targets
// use them: drive C: at the directory `c_root` of the tree, the run working
// in `working` (outside C:'s root: on no drive).
struct MemoryHost {
  explicit MemoryHost(const std::string& c_root = "/", const std::string& working = "/");
  MemoryFileSystem disk;
  DosFiles files;
};

}  // namespace zandrel
