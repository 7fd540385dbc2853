// The small types that both sides of the host layer speak: how a file is
// opened, which file an entry is, and what an entry is as far as the host
// can tell.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/host_failure.h"

namespace zandrel {

enum class Access { read, write, read_write };

// Which file an entry is, whatever its name: two handles on the same file
// give the same identity, and no other file has it while either is open.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

enum class EntryKind {
  regular,
  directory,
  symbolic_link,     // seen only where links are not followed
  character_device,  // a terminal, /dev/null, a console
  other,             // a pipe, a socket, a block device
};

// Another program's lock on a file, as far as the host can tell without
// taking one.
struct OthersLock {
  std::optional<LockKind> held;  // the strongest one it told of
  // Whether a shared hold would have been told: Windows tells of a shared
  // lock, and of an open that denies writing, only to an open for writing.
  bool shared_told = true;
};

// What the system says an open of an entry for one access would meet,
// told of an entry opened only to look at it: nothing, or the failure the
// open would have (the user's permission, a read-only medium, another
// program's share mode).
struct OpenAnswer {
  bool allowed = true;
  HostFailure failure = HostFailure::other;  // when not allowed
  HostCause cause = HostCause::unknown;
};

// What an entry is, as far as the host can tell.
struct EntryFacts {
  EntryKind kind = EntryKind::regular;
  bool read_only = false;    // no write permission at all: the read-only attribute
  bool hidden = false;       // the host hides it from listings (hidden, system)
  bool append_only = false;  // may only grow; a directory: entries are never removed
  bool immutable = false;    // can be neither changed nor removed
  bool sticky = false;       // a directory whose entries only their owners may remove
  // Whether the host tells the append-only and immutable attributes at
  // all: a file system that keeps none says so, one that does not say is
  // not told.
  bool attributes_told = true;
  // The user running the program owns it, or may act as its owner (root).
  bool owned_by_user = true;
  // Opened by a name that is not its own: the host's own account of the
  // open file names another entry (a short name that reached a long one, a
  // link the host shows as a plain file).
  bool named_otherwise = false;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // seconds since the epoch
  FileIdentity identity;

  // Told only of an entry opened to look at it (HostDirectory::look_at),
  // for what an open of it would meet without making that open: the
  // system's answer for an open that reads and one that writes, and the
  // locks other programs hold on it (nullopt where the host cannot tell,
  // with `locks_untold` the cause: no lock table, one that does not show
  // every process, or a share mode that let nothing of it be read).
  OpenAnswer reading;
  OpenAnswer writing;
  std::optional<OthersLock> others_lock;
  HostCause locks_untold = HostCause::unknown;
};

// Room on the medium of a directory, for what a write may grow a file by.
struct Room {
  std::uint64_t free_blocks = 0;  // those the user running the program may fill
  std::uint64_t block_size = 1;
  // How many more files the medium can hold; nullopt where it keeps no
  // such count.
  std::optional<std::uint64_t> free_entries;
};

// Which names a reading of a directory keeps; the others cost nothing more
// than their reading.
using NameFilter = std::function<bool(std::string_view name)>;

}  // namespace zandrel
