// The drive table planned from the drive settings over a tree in memory:
// which drive is current, what each setting that makes no drive is said
// as, and which variables are read.
#include "dos/drive_table.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/memory/memory_file_system.h"
#include "support/memory/memory_paths.h"

namespace zandrel {
namespace {

using Variables = std::vector<std::pair<std::string, std::string>>;

// /srv/fido/net, /home/fido/cfg, a file /srv/file, a link /link to /srv
// and two links that lead to one another.
MemoryFileSystem tree() {
  // Both loop links are absolute and name each other, so following either one comes back to its
  // start; the "a loop of links" case below relies on that. The target of /link is a real
  // directory, which lets a root named through the link be compared with a working directory
  // written without it.
  MemoryFileSystem disk;
  disk.add_directory("/srv/fido/net");
  disk.add_directory("/home/fido/cfg");
  disk.add_file("/srv/file", "x");
  disk.add_link("/link", "/srv");
  disk.add_link("/loop1", "/loop2");
  disk.add_link("/loop2", "/loop1");
  return disk;
}

// Pairs go in by the order of the vector, and a name given twice is added twice, which a map would
// not allow; the case where the first of two settings is read depends on this. A nullopt working
// directory stands for one the host could not tell.
HostSettings settings_of(const Variables& variables, std::optional<std::string> working) {
  HostSettings settings;
  for (const auto& [name, value] : variables) settings.add(name, value);
  settings.working_directory = std::move(working);
  return settings;
}

// The memory host's paths, its environment's names told apart as Windows
// tells them: without regard to case.
class CaseBlindPaths final : public HostPaths {
 public:
  explicit CaseBlindPaths(const MemoryFileSystem& disk) : paths_(disk) {}
  // The one answer that differs from MemoryPaths; the other methods pass straight through, so a
  // plan that changes under this class changes because of letter case alone.
  NameCase environment_names() const override { return NameCase::blind; }
  std::array<std::optional<std::string>, 26> own_drives() const override { return paths_.own_drives(); }
  bool is_absolute(const std::string& path) const override { return paths_.is_absolute(path); }
  FoundPath find(const std::string& path) override { return paths_.find(path); }
  std::optional<PathBelow> below(const std::string& root, const std::string& path) const override {
    return paths_.below(root, path);
  }
  std::string shown(const std::string& path) const override { return paths_.shown(path); }

 private:
  MemoryPaths paths_;
};

// The root that holds the working directory and lies deepest gives the current drive, and what is
// left of the path becomes the directory. With D: at /srv/fido and C: unset, both "/" and
// /srv/fido hold /srv/fido/net; D: is deeper, so the result is D: and "\net". On a tie the letter
// decides, not the order of the settings: E: is listed first, yet D: is chosen.
TEST(DriveTable, CurrentDriveIsTheDeepestRootHoldingTheWorkingDirectory) {
  const struct {
    const char* what;
    Variables variables;
    std::string working;
    char drive;
    // Stays nullopt when no drive holds the working directory; the current drive is then still C:,
    // but without a directory.
    std::optional<std::string> directory;
  } cases[] = {
      {"unset C: is the host root", {}, "/home/fido/cfg", 'C', "\\home\\fido\\cfg"},
      {"at a root", {{"ZANDREL_DRIVE_C", "/srv"}}, "/srv", 'C', "\\"},
      {"deepest wins", {{"ZANDREL_DRIVE_D", "/srv/fido"}}, "/srv/fido/net", 'D', "\\net"},
      {"lower letter on a tie", {{"ZANDREL_DRIVE_E", "/srv"}, {"ZANDREL_DRIVE_D", "/srv/"}},
       "/srv/fido", 'D', "\\fido"},
      {"a root through a link is the directory it leads to", {{"ZANDREL_DRIVE_D", "/link"}},
       "/srv/fido", 'D', "\\fido"},
      {"a prefix of a name is not a parent",
       {{"ZANDREL_DRIVE_C", "/home"}, {"ZANDREL_DRIVE_D", "/srv/fi"}}, "/srv/fido", 'C',
       std::nullopt},
      {"no drive holds it", {{"ZANDREL_DRIVE_C", "/srv"}}, "/home", 'C', std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem disk = tree();
    MemoryPaths paths(disk);
    const DriveTable table = plan_drives(settings_of(c.variables, c.working), paths);
    EXPECT_EQ(table.current_drive, c.drive);
    EXPECT_EQ(table.current_directory, c.directory);
  }
}

// N: is set but does not hold /home, so it starts at its root. Q: has no setting and '1' is no
// drive letter; both must answer nullopt, so a caller may ask about a character it has not
// checked.
TEST(DriveTable, OtherDrivesStartAtTheirRootAndMissingOnesHaveNone) {
  MemoryFileSystem disk = tree();
  MemoryPaths paths(disk);
  const DriveTable table = plan_drives(settings_of({{"ZANDREL_DRIVE_N", "/srv"}}, "/home"), paths);
  EXPECT_EQ(table.directory_of('N'), "\\");
  EXPECT_EQ(table.directory_of('Q'), std::nullopt);
  EXPECT_EQ(table.directory_of('1'), std::nullopt);
}

// The working directory /srv is on C:, whose unset root is the host's, so what is said of D: comes
// from its own setting. A path that runs through a file is said to be no directory, not to be
// missing. Of two settings the first counts even if it fails: /nope is reported, and the usable
// /srv after it does not make the drive.
TEST(DriveTable, EachSettingThatMakesNoDriveIsSaidAsItWasWritten) {
  const struct {
    const char* what;
    Variables variables;
    std::string said;  // of drive D:
  } cases[] = {
      {"not set", {}, "ZANDREL_DRIVE_D is not set"},
      {"empty", {{"ZANDREL_DRIVE_D", ""}}, "ZANDREL_DRIVE_D is set to nothing"},
      {"relative", {{"ZANDREL_DRIVE_D", "srv"}}, "ZANDREL_DRIVE_D=srv is not an absolute path"},
      {"missing", {{"ZANDREL_DRIVE_D", "/nope"}}, "ZANDREL_DRIVE_D=/nope was not found"},
      {"a file", {{"ZANDREL_DRIVE_D", "/srv/file"}}, "ZANDREL_DRIVE_D=/srv/file is not a directory"},
      {"through a file", {{"ZANDREL_DRIVE_D", "/srv/file/sub"}},
       "ZANDREL_DRIVE_D=/srv/file/sub is not a directory"},
      {"a loop of links", {{"ZANDREL_DRIVE_D", "/loop1"}},
       "ZANDREL_DRIVE_D=/loop1 runs through symbolic links that lead to one another"},
      {"the first of two is read",
       {{"ZANDREL_DRIVE_D", "/nope"}, {"ZANDREL_DRIVE_D", "/srv"}},
       "ZANDREL_DRIVE_D=/nope was not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem disk = tree();
    MemoryPaths paths(disk);
    const DriveTable table = plan_drives(settings_of(c.variables, "/srv"), paths);
    EXPECT_EQ(table.root('D'), std::nullopt);
    EXPECT_EQ(table.why_unavailable('D'), c.said);
  }
}

// The reason given for C: is about the working directory here, though its root exists in the three
// cases. /gone would lie under the host root by its spelling, but it is not in the tree, so it
// counts as removed. The other two messages repeat the setting of C:, to show which root failed to
// hold the directory.
TEST(DriveTable, AWorkingDirectoryThatIsGoneOrOnNoDriveIsSaid) {
  const struct {
    const char* what;
    Variables variables;
    std::optional<std::string> working;
    std::string said;  // of drive C:
  } cases[] = {
      {"removed", {}, "/gone",
       "the working directory /gone was removed before zandrel could take it"},
      {"on no drive", {{"ZANDREL_DRIVE_C", "/srv/fido"}}, "/home/fido",
       "the working directory /home/fido is on no drive (ZANDREL_DRIVE_C=/srv/fido does not "
       "hold it)"},
      {"unknown", {{"ZANDREL_DRIVE_C", "/srv"}}, std::nullopt,
       "the working directory (unknown) is on no drive (ZANDREL_DRIVE_C=/srv does not hold it)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem disk = tree();
    MemoryPaths paths(disk);
    const DriveTable table = plan_drives(settings_of(c.variables, c.working), paths);
    EXPECT_EQ(table.current_directory, std::nullopt);
    EXPECT_EQ(table.why_unavailable('C'), c.said);
  }
}

// ZANDREL_DRIVE_dd and ZANDREL_DRIVE_1 name no drive under either rule, so they must not turn up
// among the unread settings; the other two would be drives but for their letter case.
TEST(DriveTable, AVariableInAnotherLetterCaseIsReadOnlyWhereTheHostIgnoresCase) {
  const Variables variables = {{"ZANDREL_DRIVE_d", "/srv"}, {"Zandrel_Drive_E", "/home"},
                               {"ZANDREL_DRIVE_dd", "/srv"}, {"ZANDREL_DRIVE_1", "/srv"}};
  MemoryFileSystem disk = tree();
  MemoryPaths exact(disk);
  const DriveTable apart = plan_drives(settings_of(variables, "/srv"), exact);
  EXPECT_EQ(apart.root('D'), std::nullopt);
  EXPECT_EQ(apart.root('E'), std::nullopt);
  EXPECT_EQ(apart.unread_settings(),
            (std::vector<std::string>{
                "ZANDREL_DRIVE_d is not read: the drive settings are named in capitals, as "
                "ZANDREL_DRIVE_D",
                "Zandrel_Drive_E is not read: the drive settings are named in capitals, as "
                "ZANDREL_DRIVE_E"}));

  CaseBlindPaths blind(disk);
  // Same variables and same disk, now with names compared without case: D: and E: get their roots
  // and nothing is left to report. D: at /srv is deeper than C: at the host root, so it also
  // becomes the current drive.
  const DriveTable same = plan_drives(settings_of(variables, "/srv"), blind);
  EXPECT_EQ(same.root('D'), "/srv");
  EXPECT_EQ(same.root('E'), "/home");
  EXPECT_EQ(same.current_drive, 'D');
  EXPECT_TRUE(same.unread_settings().empty());
}

}  // namespace
}  // namespace zandrel
