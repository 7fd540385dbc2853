// What a host's file system does, and nothing that DOS defines: open an
// entry in a directory, say what an open entry is, read a directory's
// names, read and write at a position, lock, remove, write a file whole
// under a name. Each host answers what its system said, in the failure
// classes of host_failure.h; the DOS rules over these mechanisms (which
// entries an open accepts, what a refusal is, the replace and its
// clean-up) are DosFiles', written once for every host. Each platform
// implements it (PosixFileSystem, Win32FileSystem), and MemoryFileSystem
// for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_failure.h"
#include "platform/host_files.h"

namespace zandrel {

// A directory the host holds open: names are opened, listed and removed
// relative to it, whatever has been renamed since.
using DirectoryHandle = int;

enum class EntryKind {
  regular,
  directory,
  symbolic_link,     // seen only where links are not followed
  character_device,  // a terminal, /dev/null, a console
  other,             // a pipe, a socket, a block device
};

// What an entry is, as far as the host can tell.
struct EntryFacts {
  EntryKind kind = EntryKind::regular;
  bool read_only = false;  // no write permission at all: the read-only attribute
  bool hidden = false;     // the host hides it from listings (hidden, system)
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // seconds since the epoch
  FileIdentity identity;
};

// Whether a symbolic link as the last component of a name is followed, or
// opened as itself.
enum class Links { follow, not_followed };

// Whether an open may wait for a pipe or device to be ready: a message file
// must be a regular file, and the run is not held by one that is not.
enum class Blocking { may_wait, never };

enum class LockKind { shared, exclusive };

struct NamedEntry {
  std::string name;                 // as the DOS side spells it
  std::optional<EntryFacts> facts;  // for the names that were asked about
};

using NameFilter = std::function<bool(std::string_view name)>;

class HostFileSystem {
 public:
  virtual ~HostFileSystem() = default;

  // A handle on the directory the run works in, taken once at the start.
  virtual HostResult<DirectoryHandle> open_working_directory() = 0;
  // A handle on the directory at the host path `path`.
  virtual HostResult<DirectoryHandle> open_directory(const std::string& path) = 0;
  virtual void close_directory(DirectoryHandle directory) = 0;
  // Whether the directory behind the handle has been removed since.
  virtual bool removed(DirectoryHandle directory) = 0;
  // The names in the directory that `wanted` accepts, "." and ".." and the
  // names the host cannot spell for the DOS side left out; with the facts
  // of each (a link there followed) when `facts` says so. A name refused
  // costs nothing more than its reading.
  enum class Facts { no, yes };
  virtual HostResult<std::vector<NamedEntry>> read_directory(DirectoryHandle directory,
                                                             const NameFilter& wanted,
                                                             Facts facts) = 0;
  // The facts of `name` in the directory, a link there not followed.
  virtual HostResult<EntryFacts> describe(DirectoryHandle directory, const std::string& name) = 0;

  // Opens `name` in the directory for `access`; never creates a file. A
  // link not followed is access_denied with the cause symbolic_link, links
  // that never end are link_loop; a pipe or device that cannot be opened
  // without waiting has the cause device.
  virtual HostResult<HostHandle> open(DirectoryHandle directory, const std::string& name,
                                      Access access, Links links, Blocking blocking) = 0;
  // Opens `name` only to look at it: nothing of it is opened for reading
  // or writing, so nothing another program holds, leases or watches is
  // disturbed. Only describe(), may_open(), others_lock() and close() take
  // such a handle.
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
  // The lock another program holds on the file, as far as the host can
  // tell without taking one; nullopt for none.
  virtual std::optional<LockKind> others_lock(HostHandle handle) = 0;
  // Reads at most buffer.size() bytes at the current position; 0 is the end.
  virtual HostResult<std::size_t> read(HostHandle handle, std::span<char> buffer) = 0;
  // Writes at `offset`; may write fewer bytes.
  virtual HostResult<std::size_t> write_at(HostHandle handle, std::uint64_t offset,
                                           std::string_view bytes) = 0;
  // Bytes pass a terminal unchanged from now on; nothing for other entries.
  virtual HostResult<Done> set_raw_mode(HostHandle handle) = 0;
  // Closes the handle and releases its lock; the handle is gone either way.
  virtual HostResult<Done> close(HostHandle handle) = 0;

  // Removes `name`; with `only`, only when it is that very file (another
  // file under the name is file_not_found with the cause `replaced`).
  virtual HostResult<Done> remove(DirectoryHandle directory, const std::string& name,
                                  const std::optional<FileIdentity>& only) = 0;
  // Makes `name` a new file holding `content`, whole: no partial file ever
  // stands under the name, a symbolic link there is replaced and not
  // followed, and no temporary file is left where the host can help it
  // (one that a run which died left is removed). Gives the file's identity.
  virtual HostResult<FileIdentity> write_whole(DirectoryHandle directory,
                                               const std::string& name,
                                               std::string_view content) = 0;
  virtual HostResult<std::uint64_t> free_bytes(const std::string& root) = 0;

  // `name` in the host directory `directory`, in the host's spelling.
  virtual std::string join(const std::string& directory, const std::string& name) const = 0;
  // A host path as diagnostics show it.
  virtual std::string shown(const std::string& host_path) const { return host_path; }
  // Whether `name` is a device in every directory (CON, NUL.MSG on Windows).
  virtual bool is_device_name(const std::string&) const { return false; }
};

}  // namespace zandrel
