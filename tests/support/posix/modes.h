// Permission bits as a test sets them, on file systems that may keep none.
#pragma once

#include <sys/types.h>

#include <string>

namespace zandrel::testing {

// chmod(path, mode), then a look at what the file system kept: empty when
// the entry now has `mode`, else why not (the chmod refused, or accepted
// and not kept, as exFAT and FAT accept it), for a case that needs the
// bits to say when it is skipped.
std::string set_mode(const std::string& path, mode_t mode);

}  // namespace zandrel::testing
