// What a host's file system does, and nothing that DOS defines: hold a
// directory, read its names, open or look at an entry in it, say what an
// open entry is, read and write at a position, lock, create, name and
// remove. Each host answers what its system said, in the failure classes of
// host_failure.h; the DOS rules over these mechanisms (which entries an open
// accepts, what a refusal is, how DIRFILE is made and removed) are
// DosFiles', written once for every host. Each platform implements it
// (PosixFileSystem, Win32FileSystem), and MemoryFileSystem for tests.
//
// Every name is relative to a directory handle, so that a directory renamed
// or replaced by a link after its handle was taken changes nothing of what
// is reached through it. Only the working directory and the drive roots are
// taken otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_types.h"
#include "platform/host_failure.h"

namespace zandrel {

// Whether a symbolic link as the last component of a name is followed, or
// opened as itself.
enum class Links { follow, not_followed };

// Whether an open may wait for a pipe or device to be ready: a message file
// must be a regular file, and the run is not held by one that is not. (The
// POSIX host never waits in an open: a named pipe's wait for a writer is
// one no key could end.)
enum class Blocking { may_wait, never };

// An entry of a directory as the host reads it.
struct HostEntry {
  std::string name;                 // as the DOS side spells it
  std::optional<EntryFacts> facts;  // for the names that were asked about
};

class HostFileSystem {
 public:
  virtual ~HostFileSystem() = default;

  // A handle on the directory the run works in, taken once at the start.
  virtual HostResult<DirectoryHandle> open_working_directory() = 0;
  // A handle on the drive root at the host path `path`.
  virtual HostResult<DirectoryHandle> open_root(const std::string& path) = 0;
  // A handle on the directory `name` in `parent`, a link there followed.
  // file_not_found when it is missing, path_not_found (not_a_directory)
  // when it is not a directory. The working directory and a root that are
  // missing are file_not_found too: the host reports the entry, and the
  // DOS rules make a missing directory a path not found.
  virtual HostResult<DirectoryHandle> open_directory(DirectoryHandle parent,
                                                     const std::string& name) = 0;
  virtual HostResult<Done> close_directory(DirectoryHandle directory) = 0;
  // Whether the directory behind the handle shows that it has been removed
  // since (no links left, a delete pending). A file system that no longer
  // knows the handle of a removed directory fails instead, as not found.
  virtual HostResult<bool> removed(DirectoryHandle directory) = 0;
  // What the directory behind the handle is: its attributes, its owner.
  virtual HostResult<EntryFacts> describe_directory(DirectoryHandle directory) = 0;
  // The names in the directory that `wanted` accepts, "." and ".." left out;
  // with the facts of each (a link there followed, or the link itself where
  // it leads nowhere) when `facts` says so. A name the host cannot spell
  // exactly for the DOS side comes with '?' in place of what it cannot spell.
  // An entry that goes while it is read is left out; one whose facts the host
  // will not give fails the whole reading.
  enum class Facts { no, yes };
  virtual HostResult<std::vector<HostEntry>> read_directory(DirectoryHandle directory,
                                                            const NameFilter& wanted,
                                                            Facts facts) = 0;
  // The facts of `name` in the directory, a link there not followed.
  virtual HostResult<EntryFacts> describe(DirectoryHandle directory, const std::string& name) = 0;
  // Where the symbolic link `name` in the directory leads, as the link
  // holds it; not_supported where the host cannot tell.
  virtual HostResult<std::string> link_target(DirectoryHandle directory, const std::string& name) = 0;

  // Opens `name` in the directory for `access`; never creates a file. A
  // link not followed is access_denied with the cause symbolic_link, links
  // that never end are link_loop; a pipe or device that cannot be opened
  // without waiting has the cause device.
  virtual HostResult<HostHandle> open(DirectoryHandle directory, const std::string& name,
                                      Access access, Links links, Blocking blocking) = 0;
  // Opens `name` only to look at it: nothing of it is opened for reading
  // or writing, so nothing another program holds, leases or watches is
  // disturbed. Only describe(), may_open(), remove_looked_at() and close()
  // take such a handle.
  virtual HostResult<HostHandle> look_at(DirectoryHandle directory, const std::string& name,
                                         Links links) = 0;
  virtual HostResult<EntryFacts> describe(HostHandle handle) = 0;
  // Whether the user running the program may open the entry for `access`:
  // access_denied (permission_denied) or write_protected when not.
  virtual HostResult<Done> may_open(HostHandle handle, Access access) = 0;
  // Takes a lock of `kind` on the whole file, without waiting. Another
  // program's lock in the way is sharing_violation, with the kind of that
  // lock as the cause. The lock goes with the handle.
  virtual HostResult<Done> lock(HostHandle handle, LockKind kind) = 0;
  // The lock another program holds on the file `name` in the directory (a
  // link there not followed), as far as the host can tell without taking
  // one and without a handle of the program's own on the file.
  // not_supported where the host cannot tell at all (no lock table to read,
  // or one that does not show every process).
  virtual HostResult<OthersLock> others_lock(DirectoryHandle directory, const std::string& name) = 0;
  // Reads at most buffer.size() bytes, at `offset` or, without one, where
  // the last read ended (a pipe, a device); 0 is the end. `waiting` when a
  // pipe or device gave nothing within a short wait, or a signal came
  // first: the caller may heed the keyboard and read again.
  virtual HostResult<std::size_t> read(HostHandle handle, std::optional<std::uint64_t> offset,
                                       std::span<char> buffer) = 0;
  // Writes at `offset`; may write fewer bytes.
  virtual HostResult<std::size_t> write_at(HostHandle handle, std::uint64_t offset,
                                           std::string_view bytes) = 0;
  // Bytes pass a terminal unchanged from now on; nothing for other entries.
  virtual HostResult<Done> set_raw_mode(HostHandle handle) = 0;
  // Closes the handle and releases its lock; the handle is gone either way.
  virtual HostResult<Done> close(HostHandle handle) = 0;

  // Removes `name` from the directory. Where the host can tell, a file
  // another program holds open is sharing_violation and stays, and a name
  // that reaches a file of another name (a link shown as a plain file) is
  // access_denied (symbolic_link): removing it would remove that file.
  virtual HostResult<Done> remove(DirectoryHandle directory, const std::string& name) = 0;
  // Sets or clears the read-only attribute of `name` in the directory, a
  // link there not followed, and nothing else of it. not_supported where
  // the attribute keeps no name from its removal (POSIX, where a file
  // without write permission is removed as any other): nothing to clear.
  enum class ReadOnly { set, cleared };
  virtual HostResult<Done> set_read_only(DirectoryHandle directory, const std::string& name,
                                         ReadOnly state) = 0;
  // Removes the entry that `handle`, from look_at(directory, name) or the
  // program's own file made there by create_new() or create_unnamed() and
  // still open, is on: through the handle itself where the host can, so
  // that nothing put under the name since is what goes; by the name
  // elsewhere. An entry looked at is refused as remove() refuses it: held
  // open by another program, a directory, a name that reaches a file of
  // another name.
  virtual HostResult<Done> remove_looked_at(HostHandle handle, DirectoryHandle directory,
                                            const std::string& name) = 0;
  // A new file without a name in the directory, open for reading and
  // writing; it vanishes with its handle unless name_unnamed() names it.
  // not_supported where the file system has no such files.
  virtual HostResult<HostHandle> create_unnamed(DirectoryHandle directory) = 0;
  // Gives the file of create_unnamed() the name `name`, which must be free
  // (already_exists otherwise). not_supported where the host cannot.
  virtual HostResult<Done> name_unnamed(HostHandle handle, DirectoryHandle directory,
                                        const std::string& name) = 0;
  // Creates `name` as a new empty file, open for reading and writing;
  // already_exists when the name is taken, by anything, a link included.
  virtual HostResult<HostHandle> create_new(DirectoryHandle directory, const std::string& name) = 0;
  virtual HostResult<std::uint64_t> free_bytes(const std::string& root) = 0;
  // Whether the user running the program may make and remove names in the
  // directory: access_denied (permission_denied) or write_protected when
  // not. Done where the host cannot tell before trying.
  virtual HostResult<Done> may_change(DirectoryHandle directory) = 0;
  // The room left on the medium of the directory.
  virtual HostResult<Room> room(DirectoryHandle directory) = 0;
  // The size beyond which the program may not make a file grow; nullopt
  // for none.
  virtual HostResult<std::optional<std::uint64_t>> file_size_limit() = 0;

  // `name` in the host directory `directory`, in the host's spelling.
  virtual std::string join(const std::string& directory, const std::string& name) const = 0;
  // A host path as diagnostics show it.
  virtual std::string shown(const std::string& host_path) const { return host_path; }
  // Whether `name` is a device in every directory (CON, NUL.MSG on Windows).
  virtual bool is_device_name(const std::string&) const { return false; }
};

}  // namespace zandrel
