/*
 * Sets permission bits and reads them back, so that a chmod which was accepted but not kept is
 * told apart from one that worked.
 */
#include "support/posix/modes.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/display_text.h"

namespace zandrel::testing {

namespace {

std::string octal(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

std::string set_mode(const std::string& path, mode_t mode) {
  const std::string shown = displayable(path);
  if (::chmod(path.c_str(), mode) != 0) {
    return "chmod " + octal(mode) + " " + shown + ": " + std::strerror(errno);
  }
  struct stat kept {};
  if (::stat(path.c_str(), &kept) != 0) return "stat " + shown + ": " + std::strerror(errno);
  // Both sides are masked to the twelve permission bits, since st_mode also holds the file type: a
  // regular file's 0100644 compares as 0644.
  if ((kept.st_mode & 07777) != (mode & 07777)) {
    return "the file system here keeps no such mode: chmod " + octal(mode) + " " + shown +
           " left it " + octal(kept.st_mode);
  }
  return {};
}

}  // namespace zandrel::testing
