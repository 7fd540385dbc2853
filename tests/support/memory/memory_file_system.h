// A file system held in memory, for tests and fuzzing, behind the same
// mechanisms as a disk: a tree of directories, files, symbolic links and
// devices under the root "/", each with a time of its own; read-only
// files, attributes, entries the user may not write, open or search,
// other programs' locks of both kinds, full and read-only media, and a
// failure made to happen at any mechanism. An open file or directory holds
// the entry it was opened on, not its path, so that an entry renamed or
// removed while open behaves as on a disk: a file removed while open is
// still read and written. The program's own files lock as on a disk,
// shared for reading, exclusive otherwise. The tree lives as long as the
// file system or any file or directory opened in it. It decides nothing
// that DOS defines: the DOS rules over it are DosFiles', as over a disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/host_file_system.h"
#include "platform/host_paths.h"

namespace zandrel {

class MemoryTree;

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
  // Removes the entry and, for a directory, everything below it; files and
  // directories open on them keep what they hold.
  void remove_tree(const std::string& path);
  // Moves the entry and everything below it to `to`; what is open on them
  // follows it.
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
  void set_read_chunk(std::size_t bytes);
  // The host cannot tell other programs' locks (as where no lock table can
  // be read); the locks still refuse a lock of the program's own.
  void hide_locks();
  // No file may grow beyond `bytes`, as a process's file size limit says.
  void set_file_size_limit(std::uint64_t bytes);
  // What stands at the path `path`, as realpath and stat find it on a disk
  // (memory_paths.cpp).
  FoundPath found_at(const std::string& path) const;

  // The mechanisms, by name, for failures made to happen at them.
  enum class Call {
    open_directory,  // the working directory, a root, a directory in another
    read_directory,
    describe,        // an open file, a directory, an entry by name
    open,
    look_at,
    lock,
    read,
    write,
    close,
    remove,          // by name, or through a file open on the entry
    create,          // an unnamed file, its naming, a new file
    room,
  };
  // The `nth` call of `call` (counting from 1) whose name or path contains
  // `match` fails with `error` before anything is done. The path of a file
  // is where it stands when the call is made: none once it is removed.
  void fail(Call call, HostError error, std::string match = "", int nth = 1);

  HostResult<std::unique_ptr<HostDirectory>> open_working_directory() override;
  HostResult<std::unique_ptr<HostDirectory>> open_root(const std::string& path) override;
  HostResult<std::optional<std::uint64_t>> file_size_limit() override;
  std::string join(const std::string& directory, const std::string& name) const override;

 private:
  std::shared_ptr<MemoryTree> tree_;
};

}  // namespace zandrel
