// What a test can make on the real host of this platform, and why not
// where it cannot: each function gives an empty text when it made what was
// asked, else the reason a case that needs it is skipped (wine, say, makes
// no symbolic links and has no other users).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/run_mode.h"
#include "dos/file_services.h"
#include "support/in_process.h"

namespace zandrel::testing {

std::string make_named_pipe(const std::string& path);
std::string make_symbolic_link(const std::string& target, const std::string& link);
std::string make_hidden(const std::string& path);
// The entry's permission bits set to `perms`: empty, or why the file
// system here did not keep them (exFAT keeps none). Windows has no such
// bits to keep beyond the read-only attribute.
std::string set_permissions(const std::string& path, std::filesystem::perms perms);
// The entry's time of modification set to `seconds` since the epoch, and
// read back (exFAT through FUSE takes a change of that time alone and
// keeps none).
std::string set_modified_time(const std::string& path, std::int64_t seconds);

// Whether the file system of the directory `path` tells the attributes that
// keep an entry from its removal (append-only, immutable): exFAT through
// FUSE keeps none and does not say so, and a dry run there names DIRFILE's
// removal as not foretold.
bool removal_told(const std::string& path);

// An attribute set on an entry, taken away again when this object goes.
class Attributes {
 public:
  virtual ~Attributes() = default;
};
// The directory `path` made append-only, for as long as `held` lives.
std::string append_only_directory(const std::string& path, std::unique_ptr<Attributes>& held);
// The entry `path` made immutable, for as long as `held` lives.
std::string immutable_entry(const std::string& path, std::unique_ptr<Attributes>& held);

// A small file system of its own mounted over the directory `path` for as
// long as this object lives.
class SmallDisk {
 public:
  virtual ~SmallDisk() = default;
  // Fills every block that is left; false when it could not.
  virtual bool fill() = 0;
  virtual bool make_read_only() = 0;
};
std::unique_ptr<SmallDisk> mount_small_disk(const std::string& path, std::string& refusal);

// Whether a directory removed while the run holds a handle on it is seen
// to be gone, as Windows and Linux see it: empty, or why not.
std::string held_directory_removal();

// Whether a program's working directory can be removed before it looks
// for it, as Linux lets another program remove it: empty, or why not.
std::string working_directory_removal();

// Whether another program may remove a file that the run holds open, as
// Linux lets it: empty, or why not.
std::string open_file_removal();

// Runs over `files`, in the test process, as a user with no rights of its
// own (nobody); nullopt, and why in `refusal`, where that cannot be.
std::optional<InProcessOutcome> run_as_another_user(FileServices& files, std::string& refusal,
                                                    RunMode mode = RunMode::flag);

}  // namespace zandrel::testing
