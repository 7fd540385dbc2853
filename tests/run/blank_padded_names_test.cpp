// Whole runs over host names that DOS pads with blanks and so cannot hold:
// they are neither listed nor flagged, and nothing else is flagged for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

// Host names whose name part ends in a blank, or is only blanks, are not
// names DOS can hold: they are left alone, and no other file is flagged in
// their place.
TEST(BlankPaddedNames, BlankPaddedHostNamesAreNotListed) {
  const struct {
    const char* what;
    std::vector<const char*> flagged;
    std::vector<const char*> left_alone;
    const char* highest;
  } cases[] = {
      {"a name part ending in a blank", {"12.msg", "7.MSG"}, {"12 .msg"}, "12.MSG"},
      {"a name part of blanks only", {"1.MSG"}, {" .msg", "   .MSG"}, "1.MSG"},
      {"an extension ending in a blank", {"3.MSG"}, {"3.MS "}, "3.MSG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    mail_setup(tree, {});
    for (const char* name : c.flagged) tree.write(std::string("net/") + name, patterned_bytes(500));
    for (const char* name : c.left_alone) tree.write(std::string("net/") + name, patterned_bytes(500));
    const RunOutcome outcome = run_in(tree);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, flagged_report(c.highest));
    for (const char* name : c.flagged) {
      std::string expected = patterned_bytes(500);
      expected[179] = 'X';
      EXPECT_EQ(tree.read(std::string("net/") + name), expected) << name;
    }
    for (const char* name : c.left_alone) {
      EXPECT_EQ(tree.read(std::string("net/") + name), patterned_bytes(500)) << name;
    }
  }
}

}  // namespace
}  // namespace zandrel
