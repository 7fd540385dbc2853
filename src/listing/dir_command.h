// The DOS DIR command with its output redirected to DIRFILE, done by the
// program itself: no shell is started, so nothing in the mail directory path
// can act as a command or a redirection.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dos/file_services.h"

namespace zandrel {

// The DOS form of a host name: a name part of 1 to 8 characters and an
// optional extension of 1 to 3, upper-cased. nullopt for a host name that
// DOS cannot hold (too long, two dots, a leading dot, a refused character,
// a part that ends in a blank or is only blanks). Every name it gives,
// written into the listing and read back, finds the very host entry it came
// from.
struct DosName {
  std::string base;
  std::string extension;
};
std::optional<DosName> dos_name(std::string_view host_name);

// Whether `name` matches the last component of a pattern (such as *.MSG) by
// the DOS wildcard rules, a to z matching A to Z.
bool matches_pattern(const DosName& name, std::string_view pattern);

// Whether a host name that DOS cannot hold would match the pattern if its
// name part and extension (after its last dot) could be any length: such a
// name (123456789.msg, a.b.msg, .msg) is left out, and said to be.
bool looks_like_a_match(std::string_view host_name, std::string_view pattern);

// What the listing made of the pattern's directory.
enum class DirFinding {
  listed,        // the directory was read; it may hold no match
  bad_pattern,   // the name rules refuse the pattern
  no_directory,  // the directory is missing, or is not a directory
  no_drive,      // its drive has no root
  failed,        // it is there, and could not be read
};

// Entries whose names end like the pattern but that the listing leaves out.
struct LeftOut {
  std::size_t count = 0;
  std::string first;  // the host name of the first one, in byte order
};

struct DirOutput {
  std::string text;
  DirFinding finding = DirFinding::listed;
  std::string directory;  // its full path, once the pattern resolved
  // Where the host looked for a missing directory; the directory's own
  // host path when it holds no match but other entries.
  std::string host_path;
  HostCause cause = HostCause::unknown;  // what it found there
  std::string link_target;  // where a symbolic link there leads, when nowhere
  std::size_t entries = 0;  // the entry lines listed
  std::string drive_reason;  // why the drive has no root, for no_drive
  std::optional<HostError> failure;  // why it could not be read, for failed
  // What could not be read, when it is not the directory's own entries:
  // the full path it names (the drive root whose free space is wanted),
  // and what it is to the listing.
  std::string failed_path;
  std::string failed_what;
  LeftOut not_dos_names;  // names DOS cannot hold
  LeftOut case_twins;     // another spelling, in letter case, of a name listed
  LeftOut hidden;         // hidden by the host, as DIR leaves them out
  // Entries that do not end like the pattern at all, the first in listing
  // order (the byte order of upper-cased names).
  LeftOut others;
  std::string refusal;  // why the name rules refuse the pattern, for bad_pattern
  LeftOut devices;        // a device's name (NUL.MSG), which opens the device
};

// The whole DIR output for `pattern`: the header, one line per matching entry
// in byte order of the upper-cased names (name in columns 1 to 8, extension in
// 10 to 12, then the size or <DIR>, the date and the time), and the footer;
// or the header and a "File not found" or "Path not found" notice. A
// directory that is there but cannot be read is a failure, not an empty
// listing: `finding` and `failure` say so; so is a drive whose free space
// cannot be read for the footer.
DirOutput dir_output(std::string_view pattern, FileServices& files);

// What became of DIRFILE: written whole, or refused by the host and then
// holding no listing of an earlier run.
struct DirfileWrite {
  DirOutput listing;
  std::string full_path;             // empty when the name cannot be resolved
  std::optional<HostError> refused;  // why the host could not write it
  // Why the DIRFILE an earlier run left stays after a listing that failed:
  // it could not be removed.
  std::optional<HostError> earlier_kept;
  // The file written, still open, once it was: it is read back through
  // it, so that no other file under its name is ever taken for it.
  std::unique_ptr<DosFile> written;
  // Kept in memory: a dry run writes no DIRFILE; and where another program
  // holds the DIRFILE of the directory (another run, on a host that keeps a
  // file in use where it is), or removed this run's while it was written
  // (where a file without its name cannot be written), the listing is read
  // from what was to be written, this run's own listing still.
  bool in_memory = false;
  // What a dry run could not tell of the write and the removal; empty when
  // it told all.
  std::string untold;
};

// Writes dir_output(pattern) to DIRFILE in the current directory, creating
// or replacing it; a listing that failed is not written, and no DIRFILE of
// an earlier run is left to stand for it. Like the command it stands for,
// it raises nothing: what it gives tells the reading of DIRFILE whether
// there is a listing to read. With the intent to look (a dry run), what
// writing DIRFILE would meet is decided as the write decides it, nothing
// is written or removed, and the listing is kept in memory.
DirfileWrite dir_to_dirfile(std::string_view pattern, FileServices& files,
                            Intent intent = Intent::act);

}  // namespace zandrel
