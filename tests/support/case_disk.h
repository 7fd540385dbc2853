// The disk a table's case is set up on and looked at afterwards, the same
// rows over the real host on a temporary tree and over the memory host. A
// fault a disk can make is real on the real host (a lock held by a second
// process, a file without write permission, a full tmpfs); the memory host
// makes it with its own entries and flags, under the same DOS rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/run_mode.h"
#include "machine.h"
#include "platform/host_file_system.h"
#include "support/in_process.h"
#include "support/run_support.h"

namespace zandrel::testing {

enum class HostKind { memory, real };

// For the names of parameterised tests: "MemoryHost", "RealHost".
std::string host_kind_name(HostKind kind);

// The rows of a table, each to run over both hosts.
template <class Row, std::size_t N>
std::vector<const Row*> rows_of(const Row (&rows)[N]) {
  std::vector<const Row*> pointers;
  for (const Row& row : rows) pointers.push_back(&row);
  return pointers;
}
// The name of a row of such a table over its host: "RealHost_TheRowSaysWhat".
template <class Info>
std::string host_row_name(const Info& info) {
  return host_kind_name(std::get<0>(info.param)) + "_" + case_name(std::get<1>(info.param)->what);
}

class CaseDisk {
 public:
  // Paths are relative to the top of the tree, which is the root of C:
  // unless `drive_c` maps C: to a directory below it; the run works in
  // `work_in` below the top.
  static std::unique_ptr<CaseDisk> make(HostKind kind, const std::string& drive_c = "",
                                        const std::string& work_in = "");
  virtual ~CaseDisk() = default;

  virtual void write(const std::string& path, const std::string& bytes) = 0;
  virtual void make_directory(const std::string& path) = 0;
  virtual void remove(const std::string& path) = 0;
  // The directory and all below it copied to `to` and removed while the run
  // goes on: what the run holds a handle on is gone. Gives why not, where
  // the host cannot show it gone.
  virtual std::string move_away(const std::string& from, const std::string& to) = 0;
  // The entry renamed to `to`, as a neighbour renames it while the run
  // holds it.
  virtual void rename(const std::string& from, const std::string& to) = 0;
  // No write permission: the read-only attribute.
  virtual void make_read_only(const std::string& path) = 0;
  // The entry's time of modification, in seconds since the epoch; empty,
  // or why the host did not keep it.
  virtual std::string set_time(const std::string& path, std::int64_t seconds) = 0;
  virtual std::string read(const std::string& path) = 0;
  virtual bool exists(const std::string& path) = 0;
  // How a diagnostic names the entry at `path` ("" the top of the tree).
  virtual std::string host_path(const std::string& path) = 0;
  // `text` with each {path} replaced by how the host names that path.
  std::string filled_in(std::string text);

  // What not every host can make: each gives an empty text when it made it,
  // else why the case is skipped.
  virtual std::string lock_by_another(const std::string& path, LockKind kind) = 0;
  // A symbolic link at `path` to `target`, both below the top.
  virtual std::string make_link(const std::string& path, const std::string& target) = 0;
  virtual std::string make_pipe(const std::string& path) = 0;
  // The entry hidden from listings, as Windows hides one.
  virtual std::string make_hidden(const std::string& path) = 0;
  // What lies below `directory` on a medium with no room left, or a
  // read-only one; the entries there are made after it, with write().
  virtual std::string make_full(const std::string& directory) = 0;
  virtual std::string make_read_only_medium(const std::string& directory) = 0;
  // The user running the program may not write `path` (a file, or a
  // directory to make or remove names in), or may not open or search it.
  virtual std::string deny_writing(const std::string& path) = 0;
  virtual std::string deny_opening(const std::string& path) = 0;
  // A directory whose names the user may read but not look up.
  virtual std::string deny_search(const std::string& directory) = 0;
  // A directory whose entries can be made and never removed again.
  virtual std::string make_append_only(const std::string& directory) = 0;
  // An entry that can be neither changed nor removed.
  virtual std::string make_immutable(const std::string& path) = 0;
  // A directory whose entries only their owners may remove, and an entry
  // that belongs to another user than the one the run is made as.
  virtual std::string make_sticky(const std::string& directory) = 0;
  virtual std::string own_by_another(const std::string& path) = 0;
  // The host cannot tell other programs' locks, as where no lock table
  // can be read; and no file may grow beyond `bytes`.
  virtual std::string hide_locks() = 0;
  virtual std::string limit_file_size(std::uint64_t bytes) = 0;
  // Whether another program may remove a file the run holds open.
  virtual std::string removes_open_files() = 0;
  // ZANDREL_DRIVE_<drive> set to `value`, "{}" standing for the top.
  virtual std::string set_drive(char drive, const std::string& value) = 0;
  // The working directory, with all below it, removed before the host
  // looks for it.
  virtual std::string remove_working_directory() = 0;
  // Called after the case's entries are made, before the host is: a real
  // small disk is filled, or made read-only, now.
  virtual std::string settle() = 0;

  // Whether the disk tells the attributes that keep an entry from its
  // removal (see removal_told() in host_abilities.h).
  virtual bool tells_removal() = 0;

  // The file services over the disk, made once the case is set up.
  virtual FileServices& files() = 0;
  // Other file services over the same disk, knowing nothing yet of it.
  virtual std::unique_ptr<FileServices> fresh_files() = 0;
  // Runs over `files` (files(), or a wrapper of it), as the user the case
  // asks for; nullopt, and why in `refusal`, where that cannot be.
  virtual std::optional<InProcessOutcome> run(FileServices& files, std::string& refusal,
                                              RunMode mode = RunMode::flag) = 0;
};

}  // namespace zandrel::testing
