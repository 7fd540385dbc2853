// What the POSIX host finds at real paths, and the drives a real process
// gets from its settings.
#include "platform/posix/posix_paths.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "machine.h"
#include "platform/posix/posix_syscalls.h"
#include "support/host_abilities.h"
#include "support/temp_tree.h"

namespace zandrel {
namespace {

TEST(PosixPaths, EachPathIsFoundAsWhatStandsThere) {
  testing::TempTree tree;
  tree.write("file", "x");
  tree.make_directory("real/sub");
  // Target first, then the link's name. Once one link is refused the later ones are not tried, and
  // the first refusal becomes the reason for the skip.
  std::string refusal = testing::make_symbolic_link(tree / "real", tree / "link");
  // loop1 points at loop2 before loop2 exists, which a symbolic link allows; the next link closes
  // the circle.
  if (refusal.empty()) refusal = testing::make_symbolic_link(tree / "loop2", tree / "loop1");
  if (refusal.empty()) refusal = testing::make_symbolic_link(tree / "loop1", tree / "loop2");
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  // The expected path comes from find itself, since the temporary tree may itself be reached
  // through a link. The last check of this test keeps that from hiding an unresolved "link".
  const std::string real = PosixPaths().find(tree / "real").path;
  const struct {
    std::string path;
    PathKind kind;
    // Expected for both path and shown; empty for a path that is not a directory.
    std::string found;
  } cases[] = {
      {tree / "real", PathKind::directory, real},
      {tree / "link/sub/..", PathKind::directory, real},
      {tree / "file", PathKind::not_a_directory, ""},
      {tree / "file/sub", PathKind::not_a_directory, ""},
      {tree / "missing", PathKind::nothing, ""},
      {tree / "loop1", PathKind::link_loop, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const FoundPath found = PosixPaths().find(c.path);
    EXPECT_EQ(found.kind, c.kind);
    EXPECT_EQ(found.path, c.found);
    EXPECT_EQ(found.shown, c.found);
  }
  EXPECT_EQ(real.find("link"), std::string::npos);
}

// A path the system would not resolve for another cause (no search
// permission on the way, an I/O error) is one the host could not look at.
TEST(PosixPaths, APathTheSystemWouldNotResolveIsUnreachable) {
  testing::TempTree tree;
  // The directory exists, so an answer other than a directory comes from the injected error.
  tree.make_directory("real");
  for (const int error : {EACCES, EIO}) {
    SCOPED_TRACE(error);
    posix::inject_failure(posix::Syscall::real_path, error, "real");
    const FoundPath found = PosixPaths().find(tree / "real");
    // Cleared before the checks, so that no failure left over reaches the next round.
    posix::clear_injected_failures();
    EXPECT_EQ(found.kind, PathKind::unreachable);
    EXPECT_EQ(found.path, "");
  }
}

TEST(PosixPaths, VariablesMustNameExistingAbsoluteDirectories) {
  testing::TempTree tree;
  tree.write("file", "x");
  tree.make_directory("real");
  HostSettings settings;
  settings.set("ZANDREL_DRIVE_D", tree / "real");
  settings.set("ZANDREL_DRIVE_E", "relative/dir");
  settings.set("ZANDREL_DRIVE_F", tree / "file");
  settings.set("ZANDREL_DRIVE_G", tree / "missing");
  // The same directory as drive D's, so the run starts on D at its root.
  settings.working_directory = tree / "real";
  auto owned = make_real_files(settings);
  FileServices& files = *owned;
  EXPECT_EQ(files.current_drive(), 'D');
  EXPECT_EQ(files.current_directory('D'), "\\");
  EXPECT_EQ(files.current_directory('C'), "\\");  // unset: the host root
  // E is relative, F names a file and G names nothing: such a drive has no current directory, and
  // does not fall back to the host root as unset C does.
  EXPECT_EQ(files.current_directory('E'), std::nullopt);
  EXPECT_EQ(files.current_directory('F'), std::nullopt);
  EXPECT_EQ(files.current_directory('G'), std::nullopt);
}

}  // namespace
}  // namespace zandrel
