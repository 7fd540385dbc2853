// A message file the host hides (Windows' hidden attribute) is left out of
// the listing, as DIR leaves it out, and is never flagged; but it is not
// left out in silence: standard error counts it among the entries not
// listed, also beside other entries left out and when nothing else is
// there to flag. The same rows run over the memory host and the real one,
// where the host hides entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/run_mode.h"
#include "support/case_disk.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

struct HiddenCase {
  const char* what;
  std::vector<std::string> messages;  // below net/, each made with 500 bytes
  std::vector<std::string> hidden;    // of those, the ones the host hides
  std::string out;
  std::string said;  // standard error after "zandrel: "
};

const HiddenCase kCases[] = {
    {"one hidden among listed ones", {"1.MSG", "2.MSG", "3.MSG"}, {"2.MSG"}, flagged_report("3.MSG"),
     "1 entry of the mail directory that ends in .MSG was not listed and not flagged: 1 hidden "
     "file (2.MSG)"},
    {"the highest hidden", {"1.MSG", "9.MSG"}, {"9.MSG"}, flagged_report("1.MSG"),
     "1 entry of the mail directory that ends in .MSG was not listed and not flagged: 1 hidden "
     "file (9.MSG)"},
    {"two hidden beside a name DOS cannot hold", {"1.MSG", "4.MSG", "5.MSG", "123456789.MSG"},
     {"4.MSG", "5.MSG"}, flagged_report("1.MSG"),
     "3 entries of the mail directory that end in .MSG were not listed and not flagged: 1 name "
     "DOS cannot hold (123456789.MSG), 2 hidden files (4.MSG, ...)"},
    {"every message hidden", {"1.MSG", "2.MSG"}, {"1.MSG", "2.MSG"}, no_messages_report(),
     "2 entries of the mail directory that end in .MSG were not listed and not flagged: 2 hidden "
     "files (1.MSG, ...)"},
};

class HiddenMessages
    : public ::testing::TestWithParam<std::tuple<HostKind, const HiddenCase*>> {};

TEST_P(HiddenMessages, AreCountedAndLeftAsTheyWere) {
  const auto [kind, row] = GetParam();
  const HiddenCase& c = *row;
  std::unique_ptr<CaseDisk> disk = CaseDisk::make(kind);
  disk->write("CONFIG.DOG", "MAIL C:\\NET\\\r\n");
  for (const std::string& name : c.messages) disk->write("net/" + name, patterned_bytes(500));
  for (const std::string& name : c.hidden) {
    if (std::string refused = disk->make_hidden("net/" + name); !refused.empty()) GTEST_SKIP() << refused;
  }
  std::string refusal = disk->settle();
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  const std::optional<InProcessOutcome> outcome = disk->run(disk->files(), refusal);
  if (!outcome) GTEST_SKIP() << refusal;
  EXPECT_EQ(outcome->status, 0) << outcome->err;
  EXPECT_EQ(outcome->out, c.out);
  EXPECT_EQ(outcome->err, "zandrel: " + c.said + "\n");
  std::string flagged = patterned_bytes(500);
  flagged[179] = 'X';
  for (const std::string& name : c.messages) {
    const bool hidden = std::find(c.hidden.begin(), c.hidden.end(), name) != c.hidden.end();
    const bool listed = !hidden && name.size() <= 12;
    EXPECT_EQ(disk->read("net/" + name), listed ? flagged : patterned_bytes(500)) << name;
  }
  EXPECT_FALSE(disk->exists("DIRFILE"));
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, HiddenMessages,
    ::testing::Combine(::testing::Values(HostKind::memory, HostKind::real),
                       ::testing::ValuesIn(rows_of(kCases))),
    [](const auto& info) { return host_row_name(info); });

}  // namespace
}  // namespace zandrel
