/*
 * Checks how DOS file names become full paths, how device words are recognised and which error
 * number a refused name gets. The drives are fakes, with C: working in \NETMAIL, so no host file
 * is touched. Tables pin down single rules, while two loops over pseudo-random bytes check what
 * must hold for whatever name comes in. The shortcut resolve_in is measured against try_resolve:
 * where it gives an answer, that answer must equal the resolution of directory and name joined,
 * and where it gives none the joined name has to be resolved instead.
 */
#include "fileio/file_names.h"

#include <gtest/gtest.h>

#include "support/fake_drives.h"

namespace zandrel {
namespace {

using testing::FakeDrives;

struct NameCase {
  std::string name;
  std::string full;  // empty when the name is refused
  // Compared only when `full` is empty; accepted names leave it at 0.
  int error = 0;
  bool wildcard = false;
};

TEST(FileNames, ResolveFromDriveCInNetmail) {
  FakeDrives drives('C', "\\NETMAIL");
  const std::string tab_name = std::string("\t") + "C:\\X\\1.MSG";
  // The wildcard flag speaks of the finished path, not of the name given: in "*.\..\A" the starred
  // part is taken back by "..", and in "ABC.DEFG*" the star falls beyond the third character of
  // the extension, so both are expected without it.
  const NameCase cases[] = {
      {"CONFIG.DOG", "C:\\NETMAIL\\CONFIG.DOG"},
      {"config.dog", "C:\\NETMAIL\\CONFIG.DOG"},
      {"c:/mail/12.msg", "C:/MAIL/12.MSG"},
      {"\\MAIL\\X.MSG", "C:\\MAIL\\X.MSG"},
      {"MAIL\\..\\A.B", "C:\\NETMAIL\\A.B"},
      {".\\A", "C:\\NETMAIL\\A"},
      {"..\\A", "C:\\A"},
      {"C:\\..\\A", "", 64},
      {"C:", "C:\\NETMAIL\\"},
      {"ABC.DEFGH", "C:\\NETMAIL\\ABC.DEF"},
      {"ABCDEFGHIJKLM", "C:\\NETMAIL\\ABCDEFGH.IJK"},
      {"C:\\NETMAILDIR\\5.MSG", "C:\\NETMAILD.IR\\5.MSG"},
      {"ABCDEFGHIJ.TXT", "", 64},
      {"A.B.C", "", 64},
      {".A", "", 64},
      {"...", "", 64},
      {"..A", "", 64},
      {"A B", "C:\\NETMAIL\\A B"},
      {"A;B", "", 64},
      {"A+B", "", 64},
      {"A,B", "", 64},
      {"A|B", "", 64},
      {"A[B", "", 64},
      {"A\"B", "", 64},
      {"COM3:", "", 64},
      {"CON:", "", 64},
      {tab_name, "", 64},
      {"*.MSG", "C:\\NETMAIL\\*.MSG", 0, true},
      {"A?.MSG", "C:\\NETMAIL\\A?.MSG", 0, true},
      {"*.\\..\\A", "C:\\NETMAIL\\A", 0, false},
      {"Q:FOO", "", 68},
      {"1:\\X", "", 68},
      {"::/3", "", 68},
      {"C:\\X\\.", "C:\\X\\"},
      {"C:\\X\\Y\\..", "C:\\X\\"},
      {"C:\\X\\\\Y", "C:\\X\\\\Y"},
      {"\xE9t\xE9.msg", "C:\\NETMAIL\\\xE9T\xE9.MSG"},
      {"ABC.DEFG*", "C:\\NETMAIL\\ABC.DEF"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    // try_resolve hands the error back in its result, where resolve raises it as a RunError; the
    // test on D:FILE below covers that form.
    Resolution resolution = try_resolve(c.name, drives);
    if (c.full.empty()) {
      ASSERT_FALSE(resolution.full);
      EXPECT_EQ(static_cast<int>(resolution.error), c.error);
    } else {
      ASSERT_TRUE(resolution.full);
      EXPECT_EQ(resolution.full->path, c.full);
      EXPECT_EQ(resolution.full->wildcard, c.wildcard);
    }
  }
}

std::string repeated(const std::string& part, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += part;
  return all;
}

// The limit counts the full path, not the name as given. `deep` + "ABCDEF.GHI" is 118 characters
// long, but with the 11 of the current directory it makes 129 and passes; one letter more makes
// 130 and is refused as a bad file name.
TEST(FileNames, FullPathOf129IsAcceptedAnd130Refused) {
  FakeDrives drives('C', "\\NETMAIL");
  const std::string deep = repeated("ABCDEFGH\\", 12);  // 108 characters
  const struct {
    std::string name;
    std::size_t length;  // 0 when refused
  } cases[] = {
      // "C:\" + 13 components of 9 + a last one of 9: 129.
      {"\\" + repeated("ABCDEFGH\\", 13) + "ABCDE.FGH", 129},
      {"\\" + repeated("ABCDEFGH\\", 13) + "ABCDEF.GHI", 0},
      // The current directory counts: "C:\NETMAIL\" is 11 of them.
      {deep + "ABCDEF.GHI", 129},
      {deep + "ABCDEFG.HIJ", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Resolution resolution = try_resolve(c.name, drives);
    if (c.length == 0) {
      EXPECT_FALSE(resolution.full);
      EXPECT_EQ(resolution.error, ErrorNumber::bad_file_name);
    } else {
      ASSERT_TRUE(resolution.full);
      EXPECT_EQ(resolution.full->path.size(), c.length);
    }
  }
}

TEST(FileNames, RelativeNameOnDriveWithoutDirectoryRaises68) {
  FakeDrives drives('C', "\\NETMAIL");
  try {
    resolve("D:FILE", drives);
    // Reached only if nothing was raised. FAIL() then leaves the test, so the absolute name below
    // is not tried.
    FAIL() << "resolved";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number(), ErrorNumber::device_unavailable);
  }
  // An absolute name needs no current directory.
  EXPECT_EQ(resolve("D:\\FILE", drives).path, "D:\\FILE");
}

// The word is matched without regard to case and ends at its colon; what follows does not matter,
// as "CoNs:anything" shows. COM3: and CON: are not device words here, and try_resolve refuses both
// with 64.
TEST(FileNames, DeviceWordsNeedTheirColon) {
  const struct {
    std::string name;
    std::optional<DeviceWord> device;
  } cases[] = {
      {"KYBD:", DeviceWord::kybd}, {"SCRN:", DeviceWord::scrn},
      {"CONS:", DeviceWord::cons}, {"cons:", DeviceWord::cons},
      {"CoNs:anything", DeviceWord::cons}, {"COM1:", DeviceWord::com1},
      {"COM2:", DeviceWord::com2}, {"LPT1:", DeviceWord::lpt1},
      {"LPT2:", DeviceWord::lpt2}, {"LPT3:", DeviceWord::lpt3},
      {"PIPE:", DeviceWord::pipe}, {"CONS", std::nullopt},
      {"COM3:", std::nullopt}, {"CON:", std::nullopt},
      {"CONSX", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(classify(c.name), c.device);
  }
}

// Any bytes as a name give a full path with the rules' properties, or 64 or 68.
TEST(FileNames, AnyBytesGiveAFullPathOrAnError) {
  FakeDrives drives('C', "\\NETMAIL");
  // A fixed seed gives the same names on each run, so a failure can be repeated.
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    // The top byte, 0 to 255, is used because the low bits of such a generator repeat after short
    // cycles. The multiplication wraps, which is well defined for unsigned numbers.
    return seed >> 24;
  };
  // About half of the bytes are drawn from here, so that separators, dots, wildcards and blanks
  // meet far more often than evenly spread bytes would let them.
  const std::string alphabet = "AZaz09.\\/:*? \t\x01\x7f\x80\xff;+";
  for (int round = 0; round < 20000; ++round) {
    std::string name;
    const std::size_t length = next() % 40;
    for (std::size_t i = 0; i < length; ++i) {
      name += next() % 2 ? alphabet[next() % alphabet.size()] : static_cast<char>(next());
    }
    Resolution resolution = try_resolve(name, drives);
    if (!resolution.full) {
      EXPECT_TRUE(resolution.error == ErrorNumber::bad_file_name ||
                  resolution.error == ErrorNumber::device_unavailable);
      continue;
    }
    const std::string& full = resolution.full->path;
    EXPECT_LE(full.size(), kMaxFullPath);
    for (char c : full) EXPECT_FALSE(c >= 'a' && c <= 'z') << full;
    // Resolving a full path must change nothing; otherwise a path that is stored and resolved
    // again could come to name another file.
    Resolution again = try_resolve(full, drives);
    ASSERT_TRUE(again.full) << full;
    EXPECT_EQ(again.full->path, full);
  }
}

// A name resolved in its directory's full path is the full path of the two
// written one after the other, or left to the whole name's resolution.
TEST(FileNames, ANameResolvedInItsDirectoryIsTheJoinedNameResolved) {
  FakeDrives drives('C', "\\NETMAIL");
  const std::string deep = "C:\\" + repeated("ABCDEFGH\\", 13);  // 120 characters
  const struct {
    std::string directory;
    std::string name;
    std::string full;  // empty when the whole name must be resolved
  } cases[] = {
      {"C:\\NET\\", "17.MSG", "C:\\NET\\17.MSG"},
      {"c:\\net\\", "17.msg", "C:\\NET\\17.MSG"},
      {"NET\\", "1.MSG", "C:\\NETMAIL\\NET\\1.MSG"},
      {"C:\\NET\\..\\", "1.MSG", "C:\\1.MSG"},
      {"C:\\NET\\\\", "1.MSG", "C:\\NET\\\\1.MSG"},
      {"C:\\NET\\", "ABCDEFGHIJ", "C:\\NET\\ABCDEFGH.IJ"},
      {deep, "ABCDE.MSG", deep + "ABCDE.MSG"},  // 129 characters
      {deep, "ABCDEF.MSG", ""},
      {"C:\\NET\\", ".", ""},
      {"C:\\NET\\", "..", ""},
      {"C:\\NET\\", "A\\B", ""},
      {"C:\\NET\\", "A;B", ""},
      {"C:\\NET\\", "*.MSG", ""},
      {"C:\\NET\\", "", ""},
      {"C:\\N?T\\", "1.MSG", ""},
      {"C:\\NET", "1.MSG", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory + " " + c.name);
    Resolution directory = try_resolve(c.directory, drives);
    ASSERT_TRUE(directory.full);
    const auto full = resolve_in(*directory.full, c.name);
    if (c.full.empty()) {
      EXPECT_FALSE(full);
      continue;
    }
    ASSERT_TRUE(full);
    EXPECT_EQ(full->path, c.full);
    EXPECT_FALSE(full->wildcard);
  }
  // Whatever the bytes, a name resolved in its directory is resolved as the
  // joined name is.
  std::uint32_t seed = 54321;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 24;
  };
  const std::string alphabet = "AZaz09.\\/:*? \t\x01\x7f\x80\xff;+";
  // Gives 0 to `most` - 1 bytes; `most` must not be 0, as it is the divisor.
  auto some_bytes = [&](std::size_t most) {
    std::string bytes;
    const std::size_t length = next() % most;
    for (std::size_t i = 0; i < length; ++i) {
      bytes += next() % 2 ? alphabet[next() % alphabet.size()] : static_cast<char>(next());
    }
    return bytes;
  };
  for (int round = 0; round < 20000; ++round) {
    // The added backslash makes the joined text a name inside the directory; without it the two
    // parts could run together into one component.
    const std::string directory_name = some_bytes(30) + "\\";
    const std::string name = some_bytes(16);
    Resolution directory = try_resolve(directory_name, drives);
    if (!directory.full) continue;
    const auto full = resolve_in(*directory.full, name);
    // Declining is allowed for whatever name, so only answers are compared with the joined name.
    if (!full) continue;
    Resolution joined = try_resolve(directory_name + name, drives);
    ASSERT_TRUE(joined.full) << directory_name << name;
    EXPECT_EQ(joined.full->path, full->path);
    EXPECT_FALSE(joined.full->wildcard);
  }
}

}  // namespace
}  // namespace zandrel
