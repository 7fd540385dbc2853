// The floor the benchmark holds zandrel to: the work of a run done with
// plain system calls and nothing else.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// What the floor does beside the visible work.
enum ZandrelFloorWork {
  // The visible work alone: the listing, DIRFILE written, read back and
  // deleted, the flag written into each message file, the report.
  ZANDREL_FLOOR_BARE = 0,
  // The visible work as any program must do it by zandrel's rules on this
  // host: every file reached through its directory's handle; CONFIG.DOG
  // checked to be a regular file and read under a shared lock; an old
  // DIRFILE removed only after a brief shared lock on it; DIRFILE made
  // without a name where the file system can, locked exclusively and
  // written before it is named, read back through that handle to its end,
  // compared with what was written and removed once its name is seen to be
  // that very file; each message file opened without following a link or
  // waiting, checked to be a regular file with a write bit, and locked
  // before it is written. Every lock is an flock and a record lock, neither
  // waited for, and a shared one looks for a record lock of this process
  // in its way.
  ZANDREL_FLOOR_SAFE = 1,
};

// In the mail tree at `root` (root/CONFIG.DOG, root/net holding the message
// files): lists root/net with each *.msg file's size and local date, in the
// order of the upper-cased names, and the bytes free, into root/DIRFILE;
// reads DIRFILE back and deletes it; then writes X at offset 179 of each file
// listed. The report goes to `report` a byte per write, as zandrel writes
// its own. Gives 0, or -1 when a system call failed or a check refused.
int zandrel_floor_run(const char* root, int report, enum ZandrelFloorWork work);

#ifdef __cplusplus
}
#endif
