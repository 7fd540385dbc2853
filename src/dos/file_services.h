// The file services the run asks of its host, in DOS terms: full paths such
// as C:\NET\17.MSG go in, small results come out. DosFiles implements it
// once, over the mechanisms of each platform's file system (and of the
// memory one for tests); a test host wraps it to make calls fail.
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

// The drive and directory facts that file name resolution needs.
class DriveView {
 public:
  virtual ~DriveView() = default;
  // The letter of the current drive, 'A' to 'Z'.
  virtual char current_drive() const = 0;
  // The current directory of `drive` as a path from its root, starting with
  // a backslash ("\NETMAIL", "\" for the root); nullopt when the drive does
  // not exist or its current directory cannot be given.
  virtual std::optional<std::string> current_directory(char drive) const = 0;
  // Why `drive` has no current directory, naming the setting behind it;
  // empty when it has one, or when there is nothing to tell.
  virtual std::string why_unavailable(char) const { return {}; }
  // The drive settings the host has and does not read, each said as such
  // with the name that is read (a variable named in other letter case).
  virtual std::vector<std::string> unread_settings() const { return {}; }
  // The host path a name on `drive` that the name rules refuse would stand
  // for, for its diagnostic: `rest`, the name after its drive, below the
  // drive's current directory or, when it starts with a separator, below
  // its root; empty when the drive has no such directory.
  virtual std::string host_path_of_name(char, std::string_view) const { return {}; }
};

// How strictly the last component of a name is taken when opening.
enum class OpenKind {
  text,     // symbolic links followed; pipes and devices allowed
  message,  // a regular file only; a symbolic link is refused, not followed
};

// An entry as the DOS listing sees it.
struct DirEntry {
  std::string name;  // the host's own spelling
  bool directory = false;
  bool hidden = false;  // the host hides it from listings
  bool device = false;  // a device's name, which is the device in every directory
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // seconds since the epoch
};

// What a dry run learnt of an open it foretold without making it.
struct Foretold {
  // Why what the open would meet could not all be told without making it
  // (another program's lock that no table shows, a deny-write hold on
  // Windows); empty when it was.
  std::string untold;
};

// A file written whole: still open, for reading it back, and which file it is.
struct Written {
  HostHandle handle = 0;
  FileIdentity identity;
};

class FileServices : public DriveView {
 public:
  // Opens an existing file. Never creates one. While the handle is open the
  // program holds a lock on it: shared for reading, exclusive otherwise.
  virtual HostResult<HostHandle> open(const std::string& full_path,
                                      Access access, OpenKind kind) = 0;
  // What open() would answer, found out without opening the file for
  // writing and without taking a lock: nothing that another program holds
  // or watches is disturbed. For a dry run: the same rules decide.
  virtual HostResult<Foretold> probe(const std::string& full_path, Access access,
                                     OpenKind kind) = 0;
  // What writing `size` bytes at `offset` of the existing file `full_path`
  // would meet: no room for what it grows by, the file size limit. A write
  // through write() is held to the same before it is made.
  virtual HostResult<Done> foretell_write(const std::string& full_path, std::uint64_t offset,
                                          std::size_t size) = 0;
  // What replace_file(full_path, content of `size` bytes) would meet,
  // decided as replace_file() decides before it acts; and why the removal
  // of the file, an earlier one or the one to be made, cannot be foretold,
  // where the host does not tell what would keep it.
  virtual HostResult<Foretold> foretell_replace(const std::string& full_path, std::size_t size) = 0;
  // Which file the handle is open on.
  virtual HostResult<FileIdentity> identity(HostHandle handle) = 0;
  virtual HostResult<bool> is_character_device(HostHandle handle) = 0;
  // Bytes pass unchanged from now on (a terminal goes non-canonical).
  virtual HostResult<Done> set_raw_mode(HostHandle handle) = 0;
  // Reads at most buffer.size() bytes; 0 means the end of the data.
  // `waiting` when a pipe or device has given nothing yet: ask again.
  virtual HostResult<std::size_t> read(HostHandle handle,
                                       std::span<char> buffer) = 0;
  // Sets the position, counted from the start, for the next write.
  virtual HostResult<Done> seek(HostHandle handle, std::uint64_t offset) = 0;
  // Writes at the position and advances it; may write fewer bytes.
  virtual HostResult<std::size_t> write(HostHandle handle,
                                        std::string_view bytes) = 0;
  // Closes the handle and releases its lock; the handle is gone either way.
  virtual HostResult<Done> close(HostHandle handle) = 0;
  // The host path behind an open handle, for diagnostics.
  virtual std::string host_path(HostHandle handle) const = 0;
  // The host path that `full_path` maps to, for diagnostics; empty when it
  // cannot be mapped.
  virtual std::string host_path(const std::string& full_path) = 0;

  // Removes the file `full_path`; with `only`, only when it is that very
  // file: another file found under the name is file_not_found with the
  // cause `replaced`, and stays.
  virtual HostResult<Done> remove(const std::string& full_path,
                                  const std::optional<FileIdentity>& only) = 0;
  // The entries of the directory `full_dir` (a full path ending in a
  // separator, or naming the directory) whose host names `wanted` accepts;
  // the others are passed over without being looked at. Message files are
  // opened in the directory listed last, even when another takes its name.
  virtual HostResult<std::vector<DirEntry>> list_directory(
      const std::string& full_dir, const NameFilter& wanted) = 0;
  // Creates or replaces the file `full_path` whole with `content`, and
  // gives it still open for reading from its start, with its identity. The
  // old file of that name goes first (a symbolic link there is removed, not
  // followed); where it cannot go, or where nothing could be removed from
  // the directory again, no file is made. Whatever goes wrong, the old file
  // does not stand in for the new one, and no temporary file is ever made.
  virtual HostResult<Written> replace_file(const std::string& full_path,
                                           std::string_view content) = 0;
  virtual HostResult<std::uint64_t> free_bytes(char drive) = 0;
};

}  // namespace zandrel
