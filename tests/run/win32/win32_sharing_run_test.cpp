// Whole runs of zandrel.exe against message files that another Windows
// program holds, or that carry the read-only attribute.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/run_support.h"
#include "support/win32/win32_share_holder_process.h"

namespace zandrel {
namespace {

using namespace testing;

std::wstring host_path(const TempTree& tree, const char* relative) {
  return std::filesystem::path(tree / relative).make_preferred().wstring();
}

TEST(Win32Run, AMessageHeldByAnotherProgramEndsTheRunWithItsErrorNumber) {
  const struct {
    const char* what;
    std::optional<std::wstring> holder;  // how the other program holds 2.MSG
    int number;
  } cases[] = {
      {"opened with no sharing", L"deny-all", 70},
      {"locked exclusively", L"lock-exclusive", 70},
      // Reading is granted, so the flagging falls back to it and the write
      // is refused.
      {"opened deny-write", L"deny-write", 75},
      {"locked shared", L"lock-shared", 75},
      {"with the read-only attribute", std::nullopt, 75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    mail_setup(tree, {"1.MSG", "2.MSG", "3.MSG"});
    const std::string untouched = patterned_bytes(500);
    std::optional<ShareHolder> holder;
    if (c.holder) {
      holder.emplace(*c.holder, tree / "net/2.MSG");
      ASSERT_TRUE(holder->holds()) << holder->answer();
    } else {
      ASSERT_TRUE(::SetFileAttributesW(host_path(tree, "net/2.MSG").c_str(),
                                       FILE_ATTRIBUTE_READONLY));
    }
    RunOutcome outcome = run_in(tree);
    holder.reset();
    EXPECT_EQ(outcome.out, report_before_flagging("3.MSG") + "Error: " +
                               std::to_string(c.number) + " \r\n");
    EXPECT_EQ(outcome.status, c.number);
    std::string flagged = untouched;
    flagged[179] = 'X';
    EXPECT_EQ(tree.read("net/1.MSG"), flagged);
    EXPECT_EQ(tree.read("net/2.MSG"), untouched);
    EXPECT_EQ(tree.read("net/3.MSG"), untouched);
    if (!c.holder) {
      ::SetFileAttributesW(host_path(tree, "net/2.MSG").c_str(), FILE_ATTRIBUTE_NORMAL);
    }
  }
}

TEST(Win32Run, MessagesAreFoundWhateverTheCaseOfTheirHostNames) {
  TempTree tree;
  tree.write("CONFIG.DOG", "MAIL C:\\NET\\\r\n");
  tree.write("Net/1.msg", patterned_bytes(300));
  tree.write("Net/12.Msg", patterned_bytes(300));
  RunOutcome outcome = run_in(tree);
  EXPECT_EQ(outcome.out, flagged_report("12.MSG"));
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(tree.read("Net/1.msg")[179], 'X');
  EXPECT_EQ(tree.read("Net/12.Msg")[179], 'X');
  // The listing was written whole under its name: no temporary file is
  // left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(tree.path())) {
    EXPECT_NE(entry.path().filename().string().rfind(".zandrel", 0), 0U) << entry.path();
  }
}

}  // namespace
}  // namespace zandrel
