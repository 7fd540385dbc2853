// The leading number on arbitrary names: only 6 and 13 are ever raised, and a
// plain decimal name reads as an independent, correctly rounded conversion.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/error_numbers.h"
#include "messages/leading_number.h"

using namespace zandrel;

namespace {

// A sign, digits with at most one point, and an optional E or D exponent
// with up to four digits: the conversion text for from_chars, or empty.
std::string plain_decimal(const std::string& name) {
  std::size_t i = 0;
  std::string text;
  if (i < name.size() && (name[i] == '-' || name[i] == '+')) {
    if (name[i] == '-') text += '-';
    ++i;
  }
  bool digits = false;
  bool point = false;
  for (; i < name.size(); ++i) {
    const char c = name[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      text += c;
    } else if (c == '.' && !point) {
      point = true;
      text += c;
    } else {
      break;
    }
  }
  if (!digits) return "";
  if (i < name.size() && (name[i] == 'E' || name[i] == 'e' || name[i] == 'D' || name[i] == 'd')) {
    std::string exponent = "e";
    ++i;
    if (i < name.size() && (name[i] == '-' || name[i] == '+')) exponent += name[i++];
    std::size_t count = 0;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && count < 4) {
      exponent += name[i++];
      ++count;
    }
    if (count == 0) exponent.clear();
    text += exponent;
  }
  if (i != name.size()) return "";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  double value = 0;
  bool overflow = false;
  try {
    value = leading_number(name);
  } catch (const RunError& error) {
    if (error.number() == ErrorNumber::overflow) {
      overflow = true;
    } else if (error.number() != ErrorNumber::type_mismatch) {
      std::abort();
    }
  }
  const std::string text = plain_decimal(name);
  if (text.empty()) return 0;
  double expected = 0;
  const char* begin = text.data() + (text[0] == '-' ? 1 : 0);
  const auto [end, status] = std::from_chars(begin, text.data() + text.size(), expected);
  if (end != text.data() + text.size()) std::abort();
  if (status == std::errc::result_out_of_range) {
    // Beyond the doubles: an overflow when large, near zero when small.
    const long double wide = std::strtold(begin, nullptr);
    if (wide > DBL_MAX) {
      if (!overflow) std::abort();
    } else if (overflow || std::fabs(value) > DBL_MIN) {
      std::abort();
    }
    return 0;
  }
  if (text[0] == '-') expected = -expected;
  if (overflow || value != expected) std::abort();
  return 0;
}
