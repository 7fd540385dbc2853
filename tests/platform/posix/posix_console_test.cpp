// The console of a run started with standard streams closed: each is opened
// on the null device before anything else is opened, so that no file the
// run opens can take its number and receive the report or a diagnostic.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/posix/posix_console.h"

namespace zandrel {
namespace {

// In a child with `closed` closed: whether each of 0, 1 and 2 is the null
// device once the console is made, as the child's exit status.
int null_device_after_console(const std::vector<int>& closed) {
  const pid_t child = ::fork();
  if (child == 0) {
    for (int fd : closed) ::close(fd);
    PosixConsole console;
    // A file opened now takes the lowest free number, which must be above 2.
    const int next = ::open("/", O_RDONLY | O_DIRECTORY);
    int wrong = next > 2 ? 0 : 8;
    for (int fd = 0; fd <= 2; ++fd) {
      char target[64] = {};
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      const bool on_null = ::readlink(self.c_str(), target, sizeof target - 1) > 0 &&
                           std::string(target) == "/dev/null";
      const bool was_closed = std::find(closed.begin(), closed.end(), fd) != closed.end();
      if (was_closed && !on_null) wrong |= 1 << fd;
    }
    ::_exit(wrong);
  }
  int raw = 0;
  ::waitpid(child, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(PosixConsole, ClosedStandardStreamsAreOpenedOnTheNullDevice) {
  const std::vector<std::vector<int>> cases = {{2}, {1}, {0}, {0, 1, 2}, {1, 2}};
  for (const auto& closed : cases) {
    SCOPED_TRACE(::testing::PrintToString(closed));
    EXPECT_EQ(null_device_after_console(closed), 0);
  }
}

}  // namespace
}  // namespace zandrel
