#include "messages/leading_number.h"

#include <gtest/gtest.h>

#include "support/host_fixture.h"

namespace zandrel {
namespace {

using testing::raised_by;

TEST(LeadingNumber, ReadsNamesAsBasicDoes) {
  const struct {
    const char* name;
    double value;
    int error = 0;
  } cases[] = {
      // The worked examples.
      {"12.MSG", 12}, {"0012.MSG", 12}, {"ABC.MSG", 0}, {"DEAD.MSG", 0},
      {".MSG", 0}, {"-5.MSG", -5}, {"12-3.MSG", 12}, {"1E3.MSG", 1000},
      {"1D3.MSG", 1000}, {"12E.MSG", 12}, {"1E-3.MSG", 0.001}, {"1E-400.MSG", 0},
      {"2E308.MSG", 0, 6}, {"&H1F.MSG", 31}, {"&HFFFF.MSG", -1}, {"&HFFFF&.MSG", 65535},
      {"&H10000.MSG", 65536}, {"&17.MSG", 15}, {"&O17.MSG", 15}, {"12%.MSG", 12},
      {"12#.MSG", 12}, {"40000%.MSG", 0, 13}, {"%1.MSG", 0, 13}, {"1E3&.MSG", 0, 13},
      {"12345678.MSG", 12345678},
      // What follows the point may go on with the number or mark it.
      {"12.%", 0, 13}, {"12.&", 0, 13}, {"12.e3", 12000}, {"12. 5", 12.5}, {"12.!", 12},
      {"123456789012345.MSG", 123456789012345}, {"1234567890123456.MSG", 1234567890123456},
      // Blanks are ignored wherever they stand in the decimal form.
      {" 1 2.MSG", 12}, {"\t-\n5.MSG", -5}, {"1 E 3.MSG", 1000}, {"\r&H1F.MSG", 0, 13},
      // Points, signs and exponents.
      {"1.5.MSG", 1.5}, {".5.MSG", 0.5}, {"5..MSG", 5}, {"+7.MSG", 7}, {"--5.MSG", 0},
      {"1E+2.MSG", 100}, {"1e2.MSG", 100}, {"120E-1.MSG", 12}, {"0.1.MSG", 0.1},
      {"1.7976931348623157E308", 1.7976931348623157e308}, {"1.8E308", 0, 6},
      {"-2E308", 0, 6}, {"4.9E-324", 4.9e-324}, {"1E-99999999999", 0},
      // 15 digits and a power of ten, exact; past them the digits as text.
      {"999999999999999E22", 999999999999999e22}, {"000123456789012345.6", 123456789012345.6},
      {"9007199254740993", 9007199254740992.0}, {"1234567890123456789E-5", 12345678901234.56789},
      {"E%", 0, 13}, {"-E3", 0},
      // The radix form: no blanks, 16-bit unless & follows.
      {"&h1f", 31}, {"&o7", 7}, {"&8", 0}, {"&H", 0}, {"&", 0}, {"& H1", 0},
      {"&H8000", -32768}, {"&H7FFF", 32767}, {"&H-1", -1}, {"&HFFFF%", -1},
      {"&H10000%", 0, 13}, {"&H%", 0, 13}, {"&H&", 0, 13}, {"&H-FFFF%", 0, 13},
      {"&HFFFFFF&", 16777215},
      // Trailing marks.
      {"32767%", 32767}, {"-32768%", -32768}, {"32768%", 0, 13}, {"1.5%", 0, 13},
      {"1E2%", 0, 13}, {"12 %", 12}, {"2147483647&", 2147483647},
      {"-2147483648&", -2147483648.0}, {"2147483648&", 0, 13}, {"1.5!", 1.5},
      {"1.5#", 1.5}, {"&", 0}, {"%", 0, 13}, {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    double value = -12345;
    EXPECT_EQ(raised_by([&] { value = leading_number(c.name); }), c.error);
    if (c.error == 0) {
      EXPECT_EQ(value, c.value);
    }
  }
}

}  // namespace
}  // namespace zandrel
