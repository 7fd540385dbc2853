// The floor the benchmark holds zandrel to: the visible work of a run done
// with plain system calls and nothing else.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// In the mail tree at `root` (root/net holding the message files): lists
// root/net with each *.msg file's size and date, in the order of the
// upper-cased names, into root/DIRFILE, reads DIRFILE back and deletes it,
// then for each file listed opens it, writes X at offset 179 and closes it.
// Gives 0, or -1 when a system call failed.
int zandrel_floor_run(const char* root);

#ifdef __cplusplus
}
#endif
