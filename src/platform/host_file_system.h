// What a host's file system does, and nothing that DOS defines: hold a
// directory and reach its entries through it, read its names, open or look
// at an entry, say what an entry is, read and write at a position, lock,
// create, name and remove. Each host answers what its system said, in the
// failure classes of host_failure.h; the DOS rules over these mechanisms
// (which entries an open accepts, what a refusal is, what lock is in the
// way, how DIRFILE is made and removed) are DosFiles', written once for
// every host. Each platform implements it (PosixFileSystem,
// Win32FileSystem), and MemoryFileSystem for tests.
//
// Open entries are objects: a HostFile or a HostDirectory is the open
// entry itself, closed when it is destroyed. Each knows where it was
// opened: a directory its host path, a file the directory and the name it
// was opened by. Every HostError they return names the entry the failed
// call was about, in HostError::host_path: the directory's path joined
// with the name for a call by name, the file's own path for a call on an
// open file, the directory's path for a call on the directory itself. The
// path is put together only when a call fails. Every name is relative to a
// HostDirectory, so that a directory renamed or replaced by a link after it
// was opened changes nothing of what is reached through it. Only the
// working directory and the drive roots are opened otherwise. A file or
// directory may outlive the directory it was opened through, and the file
// system that made it; nothing else of the host may be used once the file
// system is gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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

// What other programs may do with a file the program made, for as long as
// the program holds it open. A host that keeps such rules (Windows' share
// modes) holds them to it; a host without them (POSIX) leaves it to the
// lock the program takes, which tells another that the file is in use.
struct Sharing {
  bool read = true;
  bool write = true;
  bool remove = true;  // or rename
};

// An entry of a directory as the host reads it.
struct HostEntry {
  std::string name;                 // as the DOS side spells it
  std::optional<EntryFacts> facts;  // for the names that were asked about
};

// What a reading hands each entry it keeps to, as it reads it: the name as
// the DOS side spells it, and its facts when they were asked for (null
// otherwise), both valid for that call only.
using EntryTake = std::function<void(std::string_view name, const EntryFacts* facts)>;

// An open file, or an entry opened only to be looked at. Destroying it
// closes it and releases its lock; close() does the same and says what the
// system said of it.
class HostFile {
 public:
  virtual ~HostFile() = default;

  // What the entry is. Of an entry opened only to look at it, also what an
  // open of it would meet (EntryFacts::reading, writing, others_lock).
  virtual HostResult<EntryFacts> describe() = 0;
  // Takes a lock of `kind` on the whole file, without waiting. Another
  // program's lock in the way is sharing_violation, with the kind of that
  // lock in HostError::lock_in_the_way where the system tells it. The lock
  // goes with the file.
  virtual HostResult<Done> lock(LockKind kind) = 0;
  // Reads at most buffer.size() bytes, at `offset` or, without one, where
  // the last read ended (a pipe, a device); 0 is the end. `waiting` when a
  // pipe or device gave nothing within a short wait, or a signal came
  // first: the caller may heed the keyboard and read again.
  virtual HostResult<std::size_t> read(std::optional<std::uint64_t> offset,
                                       std::span<char> buffer) = 0;
  // Writes at `offset`; may write fewer bytes.
  virtual HostResult<std::size_t> write_at(std::uint64_t offset, std::string_view bytes) = 0;
  // Bytes pass a terminal unchanged from now on; nothing for other entries.
  virtual HostResult<Done> set_raw_mode() = 0;
  // Closes the file and releases its lock; it is closed either way, and
  // nothing else may be asked of it afterwards but its destruction.
  virtual HostResult<Done> close() = 0;
};

// A directory the host holds open.
class HostDirectory {
 public:
  virtual ~HostDirectory() = default;

  // The directory `name` in this one, a link there followed.
  // file_not_found when it is missing, path_not_found (not_a_directory)
  // when it is not a directory: the host reports the entry, and the DOS
  // rules make a missing directory a path not found.
  virtual HostResult<std::unique_ptr<HostDirectory>> open_directory(const std::string& name) = 0;
  // What this directory is: its attributes, its owner.
  virtual HostResult<EntryFacts> describe() = 0;
  // Whether this directory shows that it has been removed since it was
  // opened (no links left, a delete pending). A file system that no longer
  // knows a removed directory fails instead, as not found.
  virtual HostResult<bool> removed() = 0;
  // Whether the user running the program may make and remove names here,
  // asked for the entry `name` that is to be made: access_denied
  // (permission_denied) or write_protected when not, naming that entry.
  // Done where the host cannot tell before trying.
  virtual HostResult<Done> may_change(const std::string& name) = 0;
  // The room left on the medium of this directory.
  virtual HostResult<Room> room() = 0;

  // The names here that `wanted` accepts, in the order it accepted them,
  // "." and ".." left out; with the facts of each (a link there followed,
  // or the link itself where it leads nowhere) when `facts` says so. A name
  // the host cannot spell exactly for the DOS side comes with '?' in place
  // of what it cannot spell. An entry that goes while it is read is left
  // out; one whose facts the host will not give fails the whole reading,
  // and what was handed to `take` before is no listing of the directory.
  enum class Facts { no, yes };
  virtual HostResult<Done> read_each(const NameFilter& wanted, Facts facts,
                                     const EntryTake& take) = 0;
  // The same entries, in a list.
  HostResult<std::vector<HostEntry>> read(const NameFilter& wanted, Facts facts) {
    std::vector<HostEntry> entries;
    auto read = read_each(wanted, facts, [&entries](std::string_view name, const EntryFacts* told) {
      HostEntry& entry = entries.emplace_back();
      entry.name = name;
      if (told != nullptr) entry.facts = *told;
    });
    if (!read.ok()) return read.error();
    return entries;
  }
  // The facts of `name` here, a link there not followed.
  virtual HostResult<EntryFacts> describe(const std::string& name) = 0;
  // Where the symbolic link `name` here leads, as the link holds it;
  // not_supported where the host cannot tell.
  virtual HostResult<std::string> link_target(const std::string& name) = 0;

  // Opens `name` here for `access`; never creates a file. A link not
  // followed is access_denied with the cause symbolic_link, links that
  // never end are link_loop; a pipe or device that cannot be opened
  // without waiting has the cause device.
  virtual HostResult<std::unique_ptr<HostFile>> open(const std::string& name, Access access,
                                                     Links links, Blocking blocking) = 0;
  // Opens `name` only to look at it: nothing of it is opened for reading
  // or writing, so nothing another program holds, leases or watches is
  // disturbed. Such a file is only described, removed through, and closed.
  virtual HostResult<std::unique_ptr<HostFile>> look_at(const std::string& name, Links links) = 0;

  // Removes `name`. Where the host can tell, a file another program holds
  // open is sharing_violation and stays, and a name that reaches a file of
  // another name (a link shown as a plain file) is access_denied
  // (symbolic_link): removing it would remove that file.
  virtual HostResult<Done> remove(const std::string& name) = 0;
  // Removes the entry `name` here that `file` is open on (looked at, or
  // the program's own file made here by create_new() or create_unnamed()):
  // through the file itself where the host can, so that nothing put under
  // the name since is what goes; by the name elsewhere. It is refused as
  // remove() refuses. `file` is one this host opened.
  virtual HostResult<Done> remove(const std::string& name, HostFile& file) = 0;
  // Sets or clears the read-only attribute of `name` here, a link there not
  // followed, and nothing else of it. not_supported where the attribute
  // keeps no name from its removal (POSIX, where a file without write
  // permission is removed as any other): nothing to clear.
  enum class ReadOnly { set, cleared };
  virtual HostResult<Done> set_read_only(const std::string& name, ReadOnly state) = 0;
  // A new file without a name here, made to be named `name` by link(),
  // open for reading and writing and shared with other programs as
  // `sharing` says; it vanishes with the file object unless link() names
  // it. Its failures, and the file's own, name the entry `name` it is to
  // become. not_supported where the file system has no such files.
  virtual HostResult<std::unique_ptr<HostFile>> create_unnamed(const std::string& name,
                                                               Sharing sharing) = 0;
  // Gives `file`, made by create_unnamed() here, the name `name`, which
  // must be free (already_exists otherwise). not_supported where the host
  // cannot.
  virtual HostResult<Done> link(HostFile& file, const std::string& name) = 0;
  // Creates `name` as a new empty file, open for reading and writing and
  // shared with other programs as `sharing` says;
  // already_exists when the name is taken, by anything, a link included.
  virtual HostResult<std::unique_ptr<HostFile>> create_new(const std::string& name,
                                                           Sharing sharing) = 0;
};

class HostFileSystem {
 public:
  virtual ~HostFileSystem() = default;

  // The directory the run works in, opened once at the start.
  virtual HostResult<std::unique_ptr<HostDirectory>> open_working_directory() = 0;
  // The drive root at the host path `path`.
  virtual HostResult<std::unique_ptr<HostDirectory>> open_root(const std::string& path) = 0;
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
