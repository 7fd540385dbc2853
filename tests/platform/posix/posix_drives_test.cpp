/*
 * Checks how drive letters are laid over host directories and which drive and DOS directory a run
 * starts in. The first two tests give plan_drives a table of roots and a working directory as
 * plain strings, and look at the resulting table. The last goes through make_real_files with a
 * real temporary tree, so there the roots are also checked against the disk.
 */
#include "platform/drives.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "machine.h"
#include "support/temp_tree.h"

namespace zandrel {
namespace {

using Roots = std::array<std::optional<std::string>, 26>;

// Letters must be 'A' to 'Z', since each indexes the array unchecked: 'D' fills slot 3. Letters
// not listed stay without a root.
Roots roots_of(std::initializer_list<std::pair<char, std::string>> list) {
  Roots roots;
  for (const auto& [letter, root] : list) roots[static_cast<std::size_t>(letter - 'A')] = root;
  return roots;
}

TEST(Drives, CurrentDriveIsTheDeepestRootHoldingTheWorkingDirectory) {
  const struct {
    const char* what;
    Roots roots;
    std::optional<std::string> cwd;
    char drive;
    // Empty when no root holds the working directory; the drive is then C, even in the row where
    // only D has a root.
    std::optional<std::string> directory;
  } cases[] = {
      {"default C: is the host root", roots_of({{'C', "/"}}), "/home/fido/cfg", 'C',
       "\\home\\fido\\cfg"},
      {"at a root", roots_of({{'C', "/srv"}}), "/srv", 'C', "\\"},
      {"deepest wins", roots_of({{'C', "/"}, {'D', "/srv/fido"}}), "/srv/fido/net", 'D',
       "\\net"},
      {"lower letter on a tie", roots_of({{'E', "/srv"}, {'D', "/srv"}}), "/srv/x", 'D',
       "\\x"},
      {"a prefix of a name is not a parent", roots_of({{'D', "/srv/fi"}}), "/srv/fido",
       'C', std::nullopt},
      {"no drive holds it", roots_of({{'C', "/srv"}}), "/home", 'C', std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DriveTable table = plan_drives(c.roots, c.cwd);
    EXPECT_EQ(table.current_drive, c.drive);
    EXPECT_EQ(table.current_directory, c.directory);
  }
}

TEST(Drives, OtherDrivesStartAtTheirRootAndMissingOnesHaveNone) {
  DriveTable table = plan_drives(roots_of({{'C', "/"}, {'N', "/srv"}}), "/home");
  EXPECT_EQ(table.directory_of('N'), "\\");
  EXPECT_EQ(table.directory_of('Q'), std::nullopt);
  // '1' is 16 below 'A', so it has no slot among the 26 and must give no directory.
  EXPECT_EQ(table.directory_of('1'), std::nullopt);
}

TEST(Drives, VariablesMustNameExistingAbsoluteDirectories) {
  testing::TempTree tree;
  tree.write("file", "x");
  tree.make_directory("real");
  HostSettings settings;
  settings.drive_variables['D' - 'A'] = tree / "real";
  settings.drive_variables['E' - 'A'] = "relative/dir";
  settings.drive_variables['F' - 'A'] = tree / "file";
  settings.drive_variables['G' - 'A'] = tree / "missing";
  // Both C: at the host root and D: hold this directory; D: is deeper, so it becomes current, at
  // its own root.
  settings.working_directory = tree / "real";
  auto owned = make_real_files(settings);
  FileServices& files = *owned;
  EXPECT_EQ(files.current_drive(), 'D');
  EXPECT_EQ(files.current_directory('D'), "\\");
  EXPECT_EQ(files.current_directory('C'), "\\");  // unset: the host root
  EXPECT_EQ(files.current_directory('E'), std::nullopt);
  EXPECT_EQ(files.current_directory('F'), std::nullopt);
  EXPECT_EQ(files.current_directory('G'), std::nullopt);
}

}  // namespace
}  // namespace zandrel
