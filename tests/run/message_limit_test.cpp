// More message files than one run flags: every run, and every dry run,
// ends with error 9 and flags nothing until the mail directory holds at
// most 500, and says so, naming the mail directory, the count and the
// limit. A run leaves its DIRFILE where DIR wrote it and says so; a dry
// run wrote none and says nothing of it. Over the real host on a temporary
// tree and over the memory host.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/case_disk.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

class MessageLimit : public ::testing::TestWithParam<HostKind> {};

TEST_P(MessageLimit, EveryRunEndsWithNineUntilAtMost500AreLeft) {
  std::unique_ptr<CaseDisk> disk = CaseDisk::make(GetParam());
  disk->write("CONFIG.DOG", "MAIL C:\\NET\\\r\n");
  for (int i = 1; i <= 502; ++i) disk->write("net/" + std::to_string(i) + ".MSG", patterned_bytes(200));
  std::string refusal = disk->settle();
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  const std::string said =
      "zandrel: Subscript out of range: C:\\NET\\ (" + disk->host_path("net") +
      "): the mail directory holds 502 message files, and at most 500 are flagged in one run: no "
      "message was flagged, and every run ends so until it holds at most 500";
  const std::string left = "; DIRFILE is left in the working directory, as the DOS program left it";

  const InProcessOutcome dry = run_over(disk->files(), RunMode::dry_run);
  EXPECT_EQ(dry.status, 9);
  EXPECT_EQ(dry.out, banner_then_error(9));
  EXPECT_EQ(dry.err, said + "\n");
  EXPECT_FALSE(disk->exists("DIRFILE"));

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::optional<InProcessOutcome> outcome = disk->run(*disk->fresh_files(), refusal);
    ASSERT_TRUE(outcome) << refusal;
    EXPECT_EQ(outcome->status, 9);
    EXPECT_EQ(outcome->out, banner_then_error(9));
    EXPECT_EQ(outcome->err, said + left + "\n");
    EXPECT_TRUE(disk->exists("DIRFILE"));
  }
  for (int i = 1; i <= 502; ++i) {
    const std::string name = "net/" + std::to_string(i) + ".MSG";
    ASSERT_EQ(disk->read(name), patterned_bytes(200)) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, MessageLimit,
                         ::testing::Values(HostKind::memory, HostKind::real),
                         [](const auto& info) { return host_kind_name(info.param); });

}  // namespace
}  // namespace zandrel
