// Message files that a file interface of 32-bit sizes and times cannot
// describe: one dated after 19 January 2038 and ones of 3 and 5 GiB. Every
// build, a 32-bit one too, lists each exactly as a 64-bit build does and
// flags it like any other message, the messages after it as well.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>

#include "listing/dir_command.h"
#include "support/host_fixture.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

struct LargeOrLateCase {
  const char* name;        // of the test
  std::uint64_t size;      // 2.MSG's size; what lies beyond its 500 bytes is a hole
  std::int64_t modified;   // its time, in seconds since the epoch
  const char* listed;      // its line of the listing, in universal time
  const char* footer;      // the listing's count of files and bytes
};

const LargeOrLateCase kCases[] = {
    {"DatedAfter2038", 500, 2222166840,  // 2040-06-01 12:34 UTC
     "2        MSG       500 06-01-40  12:34p", "        3 file(s)           1500 bytes"},
    {"Of3GiB", 3 * kGiB, 1797844020,  // 2026-12-21 09:07 UTC, beyond a signed 32-bit size
     "2        MSG3221225472 12-21-26   9:07a", "        3 file(s)     3221226472 bytes"},
    {"Of5GiB", 5 * kGiB, 1797844020,  // beyond an unsigned 32-bit size
     "2        MSG5368709120 12-21-26   9:07a", "        3 file(s)     5368710120 bytes"},
};

// Named by its row in the test's name.
void PrintTo(const LargeOrLateCase& c, std::ostream* out) { *out << c.name; }

// The local time zone is universal time while it lives; the one before is
// put back afterwards.
class UniversalTime {
 public:
  UniversalTime() {
    if (const char* zone = std::getenv("TZ")) before_ = zone;
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }
  ~UniversalTime() {
    if (before_) {
      ::setenv("TZ", before_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> before_;
};

// Makes `path` `size` bytes long, its first bytes kept and the rest a hole,
// and gives it the time `modified`; empty, or why the file system here
// cannot hold such a file.
std::string make_large_or_late(const std::string& path, std::uint64_t size, std::int64_t modified) {
  if (::truncate(path.c_str(), static_cast<off_t>(size)) != 0) {
    return "the file system here cannot hold a file of " + std::to_string(size) +
           " bytes: " + std::strerror(errno);
  }
  const timespec times[2] = {{static_cast<time_t>(modified), 0}, {static_cast<time_t>(modified), 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    return std::string("the time cannot be set: ") + std::strerror(errno);
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::string("stat: ") + std::strerror(errno);
  if (st.st_mtime != modified) {
    return "the file system here cannot hold the time " + std::to_string(modified);
  }
  // A file system that keeps no holes would have written every byte out.
  if (size > kGiB && static_cast<std::uint64_t>(st.st_blocks) * 512 > size / 2) {
    return "the file system here keeps no sparse files: the file would fill " +
           std::to_string(size) + " bytes of disk";
  }
  return {};
}

// The byte at `offset` of the file, read without reading the rest.
int byte_at(const std::string& path, std::uint64_t offset) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  unsigned char byte = 0;
  const ssize_t got = ::pread(fd, &byte, 1, static_cast<off_t>(offset));
  ::close(fd);
  return got == 1 ? byte : -1;
}

std::uint64_t size_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// The line of `text` that begins with `start`, without its line end.
std::string line_starting(const std::string& text, const std::string& start) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, start.size(), start) == 0) return text.substr(at, end - at);
    at = end + 2;
  }
  return "";
}

class LargeAndLateMessages : public ::testing::TestWithParam<LargeOrLateCase> {};

// 1.MSG to 3.MSG of 500 bytes each, and 2.MSG made large or late.
TEST_P(LargeAndLateMessages, AreListedAsEveryBuildListsThemAndFlagged) {
  const LargeOrLateCase& c = GetParam();
  // The files are made through this build's own file interface: where that
  // is 32 bits wide they cannot even be made, which is the build's fault,
  // not the file system's.
  ASSERT_EQ(sizeof(off_t), 8u) << "this build's file sizes and offsets are 32 bits wide";
  ASSERT_EQ(sizeof(time_t), 8u) << "this build's times are 32 bits wide";
  TempTree tree;
  mail_setup(tree, {"1.MSG", "2.MSG", "3.MSG"});
  if (const std::string refused = make_large_or_late(tree / "net/2.MSG", c.size, c.modified);
      !refused.empty()) {
    GTEST_SKIP() << refused;
  }

  // The listing as DIRFILE holds it, made by this build, in this process,
  // over the real host.
  {
    const UniversalTime zone;
    auto files = real_files_for(tree);
    const std::string listing = dir_output("C:\\NET\\*.MSG", *files).text;
    EXPECT_EQ(line_starting(listing, "2        MSG"), c.listed) << listing;
    EXPECT_EQ(line_starting(listing, "        3 file(s)"), c.footer) << listing;
  }

  const RunOutcome outcome = run_in(tree);
  EXPECT_EQ(outcome.out, flagged_report("3.MSG"));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  std::string flagged = patterned_bytes(500);
  flagged[179] = 'X';
  EXPECT_EQ(tree.read("net/1.MSG"), flagged);
  EXPECT_EQ(tree.read("net/3.MSG"), flagged);
  EXPECT_EQ(byte_at(tree / "net/2.MSG", 178), static_cast<unsigned char>(flagged[178]));
  EXPECT_EQ(byte_at(tree / "net/2.MSG", 179), 'X');
  EXPECT_EQ(size_of(tree / "net/2.MSG"), c.size);
}

INSTANTIATE_TEST_SUITE_P(Messages, LargeAndLateMessages, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zandrel
