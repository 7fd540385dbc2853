// Names between the wide-character API and the OEM bytes of the DOS side:
// a name the code page spells only by best fit is no name DOS holds, and
// what a diagnostic quotes is shown in the console's own code page.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/win32/win32_text.h"

namespace zandrel {
namespace {

TEST(Win32Text, ANameSpeltOnlyByBestFitKeepsWhatCannotBeSpeltAsAQuestionMark) {
  if (::GetOEMCP() != 437) GTEST_SKIP() << "the rows are in code page 437, the OEM one here is " << ::GetOEMCP();
  const struct {
    std::wstring wide;
    std::string oem;
  } cases[] = {
      {L"99.MSG", "99.MSG"},
      {L"\x00E9.MSG", "\x82.MSG"},                        // e-acute, which the code page holds
      {L"\xFF19\xFF19.MSG", "??.MSG"},                    // fullwidth digits, best fit 99
      {L"\x00B9\x2070.MSG", "??.MSG"},                    // superscript one and zero
      {L"\xFF29\xFF2D\xFF30\xFF2F\xFF5E" L"4V1.MSG", "?????4V1.MSG"},  // a fullwidth short name
      {L"\xD83D\xDE00.MSG", "?.MSG"},                     // a pair of surrogates is one character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.oem);
    EXPECT_EQ(win32::oem_or_marked(c.wide), c.oem);
    EXPECT_EQ(win32::oem_from_wide(c.wide).has_value(), c.oem.find('?') == std::string::npos);
  }
}

TEST(Win32Text, OemBytesAreShownInTheConsolesCodePage) {
  if (::GetOEMCP() != 437) GTEST_SKIP() << "the rows are in code page 437, the OEM one here is " << ::GetOEMCP();
  // Omega is 0xEA in code page 437 and a U with circumflex in 850, which
  // has no omega; e-acute is 0x82 in both.
  EXPECT_NE(win32::console_from_oem("\xEA", 850), "\xEA");
  EXPECT_EQ(win32::console_from_oem("6\x82.MSG", 850), "6\x82.MSG");
  EXPECT_EQ(win32::console_from_oem("\xEA", 65001), "\xCE\xA9");
  // No console, or one in the OEM code page itself: the bytes as they are.
  EXPECT_EQ(win32::console_from_oem("\xEA", 0), "\xEA");
  EXPECT_EQ(win32::console_from_oem("\xEA", 437), "\xEA");
}

}  // namespace
}  // namespace zandrel
