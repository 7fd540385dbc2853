// From a DOS full path to a host entry, as the case-blind DOS file system
// finds it: the drive letter gives the root, each component is looked up in
// its host directory by the DirectoryIndex rules. Lookups are cached for the
// length of the run; a cached miss is checked against the host before it is
// reported. Works over the smallest view of a host it needs, so that its
// rules can be tried over a fake tree as well as a real disk.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/directory_index.h"
#include "dos/drive_table.h"
#include "platform/host_failure.h"

namespace zandrel {

// What the walk asks of a host's directories.
class DirectoryReader {
 public:
  virtual ~DirectoryReader() = default;
  // The names in the host directory `directory`, "." and ".." left out.
  // path_not_found when it is missing or not a directory; any other class
  // when it exists but cannot be read.
  virtual HostResult<std::vector<std::string>> read_names(
      const std::string& directory) = 0;
  // Whether the entry `name` exists in the host directory `directory`, a
  // symbolic link there not followed. path_not_found when a directory on
  // the way is not one; access_denied when the host will not say.
  virtual HostResult<bool> entry_exists(const std::string& directory,
                                        const std::string& name) = 0;
  // `name` in the host directory `directory`, in the host's spelling.
  virtual std::string join(const std::string& directory,
                           const std::string& name) const = 0;
  // The host path of the directory `name` in the host directory `parent`:
  // the reader reaches it through its parent from now on, never by the
  // path, which may lead elsewhere by the time it is used.
  virtual std::string subdirectory(const std::string& parent, const std::string& name) = 0;
};

// Where a full path lands on the host.
struct Location {
  // The host directory holding the entry; one string for every entry
  // located in it, as the message files of a listing are.
  std::shared_ptr<const std::string> directory;
  std::string name;       // the entry's host name, or the name as given; empty for a root
  bool found = false;     // the entry exists (as far as the lookup knows)
  // DirectoryIndex::hash_of(name), as the lookup found it: the name given
  // and the host's spelling it found hash alike.
  std::uint32_t name_hash = 0;
};

class CaseBlindWalk {
 public:
  CaseBlindWalk(DirectoryReader& reader, DriveTable&& drives);
  CaseBlindWalk(const CaseBlindWalk&) = delete;
  CaseBlindWalk& operator=(const CaseBlindWalk&) = delete;

  const DriveTable& drives() const { return drives_; }

  // Where `full_path` ("C:\NET\17.MSG") lands. bad_name for a path without a
  // drive, unknown_unit for a drive that does not exist, path_not_found when
  // a directory on the way is missing. A missing last component is no
  // failure: it comes back with found unset and its name as given. A name
  // below the current directory of the current drive is walked from the
  // working directory the run started in, not from the root: whatever has
  // been renamed or put in its place since does not change where.
  HostResult<Location> locate(const std::string& full_path);
  // The host path `full_path` lands on, or the one its failure names; for
  // diagnostics.
  std::string host_path(const std::string& full_path);
  // The host path of the entry at `location` (the directory for a root),
  // made only when it is asked for: a file opened and flagged needs none.
  std::string path_of(const Location& location) const;
  // The host directory that `full_dir` names; path_not_found when there is
  // none.
  HostResult<std::string> locate_directory(const std::string& full_dir);

  // The host directory `directory` was read afresh with the names of
  // `index`: they serve every later lookup in it.
  void refresh(const std::string& directory, DirectoryIndex index);
  // `directory` could not be read: nothing cached of it is trusted.
  void forget(const std::string& directory);
  // The entry at `location` was removed or created by the program.
  void removed(const Location& location);
  void added(const Location& location);

 private:
  enum class Lookup { found, missing, no_directory };

  // The walk of locate() from the root or the working directory, `cut` the
  // place of the last separator of `full_path` (npos for none).
  HostResult<Location> walk(const std::string& full_path, std::size_t cut, bool names_an_entry);
  // The lookup of the last component in its host directory.
  HostResult<Location> in_directory(const std::shared_ptr<const std::string>& directory,
                                    std::string_view name);
  // `hash` is DirectoryIndex::hash_of(name). A failure is what the host
  // said when it would not say whether the name is there.
  HostResult<Lookup> look_up(const std::string& directory, std::string_view name,
                             std::uint32_t hash, std::string& host_name);

  // The index kept for `directory`, or none.
  DirectoryIndex* cached(const std::string& directory);
  // Keeps `index` for `directory`, in place of any before.
  DirectoryIndex& keep(const std::string& directory, DirectoryIndex index);
  // Keeps nothing of `directory`.
  void drop(const std::string& directory);

  DirectoryReader& reader_;
  DriveTable drives_;
  // The current directory of the current drive as a full path ending in a
  // separator ("C:\home\fido\"), and the working directory it stands for;
  // empty when the working directory is on no drive.
  std::string working_full_;
  std::string working_host_;
  std::map<std::string, DirectoryIndex> directories_;
  // The index asked for last, and its directory: the next lookup there
  // goes to it at once. Reset whenever an index is let go.
  std::string cached_directory_;
  DirectoryIndex* cached_index_ = nullptr;
  // The string that the locations in that directory hold, once one was
  // looked up there: its address is that directory.
  std::shared_ptr<const std::string> cached_shared_;
  // Message files come one directory at a time: the walk to the last
  // directory serves the next name in it as well.
  std::string last_directory_;       // full path up to its last separator
  std::shared_ptr<const std::string> last_host_directory_;  // where the host keeps it
};

}  // namespace zandrel
