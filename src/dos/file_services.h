// The file services the run asks of its host, in DOS terms: full paths such
// as C:\NET\17.MSG go in, small results come out. DosFiles implements it
// once, over the mechanisms of each platform's file system (and of the
// memory one for tests); a test host wraps it to make calls fail.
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

// Whether the run acts, or looks at what acting would meet: a dry run
// makes the same calls with the intent to look, and every verdict the run
// reaches before it acts is reached the same way; only what would change
// a file is left undone.
enum class Intent { act, look };

// A file the run has open, by its DOS name. While it is open (with the
// intent to act) the program holds a lock on it: shared for reading,
// exclusive otherwise. Destroying it closes it, saying nothing; close()
// says what the host said. The file services that opened it must outlive
// it.
class DosFile {
 public:
  virtual ~DosFile() = default;

  // What the file was found to be when it was opened: its kind, identity,
  // size.
  virtual const EntryFacts& facts() const = 0;
  // The host path of the file, as diagnostics show it.
  virtual const std::string& host_path() const = 0;
  // Of a file opened to look, why what acting would meet could not all be
  // told without acting (another program's lock that no table shows, a
  // deny-write hold on Windows, whether the file could be removed again);
  // empty when it could, and always for a file opened to act.
  virtual const std::string& untold() const = 0;

  // Bytes pass unchanged from now on (a terminal goes non-canonical).
  virtual HostResult<Done> set_raw_mode() = 0;
  // Reads at most buffer.size() bytes; 0 means the end of the data.
  // `waiting` when a pipe or device has given nothing yet: ask again.
  virtual HostResult<std::size_t> read(std::span<char> buffer) = 0;
  // Sets the position, counted from the start, for the next write.
  virtual HostResult<Done> seek(std::uint64_t offset) = 0;
  // Writes at the position and advances it; may write fewer bytes. A file
  // opened to look meets everything the write would meet before it is
  // made (an open for reading only, no room, the file size limit) and
  // writes nothing.
  virtual HostResult<std::size_t> write(std::string_view bytes) = 0;
  // Removes the file this run wrote whole with replace_file(), by its name,
  // only while the name is still this very file: another file found under
  // the name is file_not_found with the cause `replaced`, and stays.
  // Removed through the open file where the host can.
  virtual HostResult<Done> remove() = 0;
  // Closes the file and releases its lock; it is closed either way.
  virtual HostResult<Done> close() = 0;
};

// A file written whole, or what writing it would meet.
struct Written {
  // Still open, for reading it back from its start; none when the intent
  // was to look.
  std::unique_ptr<DosFile> file;
  // Of a look, why what writing it would meet could not all be told.
  std::string untold;
};

class FileServices : public DriveView {
 public:
  // Opens an existing file, never creating one, with the intent to act or
  // to look. A look opens nothing of the file for reading or writing and
  // takes no lock, so nothing another program holds or watches is
  // disturbed; it is refused as the open would be (the same rules decide),
  // and what it could not tell stays in the file's untold().
  virtual HostResult<std::unique_ptr<DosFile>> open(const std::string& full_path, Access access,
                                                    OpenKind kind, Intent intent = Intent::act) = 0;
  // The host path that `full_path` maps to, for diagnostics; empty when it
  // cannot be mapped.
  virtual std::string host_path(const std::string& full_path) = 0;

  // Removes the file `full_path` by its name.
  virtual HostResult<Done> remove(const std::string& full_path) = 0;
  // The entries of the directory `full_dir` (a full path ending in a
  // separator, or naming the directory) whose host names `wanted` accepts,
  // in the order it accepted them, less any gone before it was looked at;
  // the others are passed over without being looked at. Message files are
  // opened in the directory listed last, even when another takes its name.
  virtual HostResult<std::vector<DirEntry>> list_directory(
      const std::string& full_dir, const NameFilter& wanted) = 0;
  // Creates or replaces the file `full_path` whole with `content`, and
  // gives it still open for reading from its start. The old file of that
  // name goes first (a symbolic link there is removed, not followed); where
  // it cannot go, or where nothing could be removed from the directory
  // again, no file is made. Whatever goes wrong, the old file does not
  // stand in for the new one, and no temporary file is ever made. With the
  // intent to look, every refusal is decided as it is before acting, and
  // nothing is removed or made.
  virtual HostResult<Written> replace_file(const std::string& full_path, std::string_view content,
                                           Intent intent = Intent::act) = 0;
  virtual HostResult<std::uint64_t> free_bytes(char drive) = 0;
};

}  // namespace zandrel
