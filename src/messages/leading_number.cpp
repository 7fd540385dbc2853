#include "messages/leading_number.h"

#include "base/ascii.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/error_numbers.h"

namespace zandrel {

namespace {


bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A reader over the name that can pass over the characters the decimal form
// ignores wherever they stand.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool done() const { return at_ >= text_.size(); }
  char peek() const { return done() ? '\0' : text_[at_]; }
  void next() { ++at_; }
  // Passes over the blanks before the number: space, tab and line feed.
  void skip_leading_blanks() {
    while (!done() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n')) ++at_;
  }
  // Passes over the blanks the decimal form ignores wherever they stand:
  // those and the carriage return.
  void skip_decimal_blanks() {
    while (!done() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' ||
                       text_[at_] == '\r')) {
      ++at_;
    }
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

struct Number {
  double value = 0;
  bool digits = false;
  bool point = false;
  bool exponent = false;
  bool radix = false;
  bool negative = false;
  bool sixteen_bit = false;  // a radix value taken as 16-bit
};


// The significant digits of a decimal number (leading zeros dropped): up to
// 15 of them held as a whole number, which a double holds exactly, and past
// that every one of them as text.
class Digits {
 public:
  bool empty() const { return count_ == 0; }
  void add(char c) {
    if (count_ < kExact) {
      whole_ = whole_ * 10 + static_cast<std::uint64_t>(c - '0');
    } else {
      if (count_ == kExact) text_ = std::to_string(whole_);
      text_ += c;
    }
    ++count_;
  }
  // The digits times ten to `power`, rounded once to the nearest double.
  // When both the digits and the power of ten are exact doubles, one
  // multiplication or division rounds correctly; otherwise the C library
  // converts the text.
  double times_ten_to(long long power) const {
    static constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (count_ <= kExact && power >= -22 && power <= 22) {
      const auto whole = static_cast<double>(whole_);
      return power >= 0 ? whole * kExactPowers[power] : whole / kExactPowers[-power];
    }
    const long long shifted = power + static_cast<long long>(count_);
    const std::string digits = count_ <= kExact ? std::to_string(whole_) : text_;
    const std::string text = "0." + digits + "e" + std::to_string(shifted);
    return std::strtod(text.c_str(), nullptr);
  }

 private:
  static constexpr std::size_t kExact = 15;
  std::uint64_t whole_ = 0;
  std::size_t count_ = 0;
  std::string text_;
};

// The failures name the message file and the limit it broke, for the user
// to know which file to rename.
[[noreturn]] void too_large(std::string_view name) {
  raise_error(ErrorNumber::overflow,
              {"", "",
               "the message name " + std::string(name) +
                   " begins with a number beyond the largest there is (about 1.8E+308)"});
}

[[noreturn]] void mark_does_not_fit(std::string_view name, char mark, std::string_view why) {
  raise_error(ErrorNumber::type_mismatch,
              {"", "",
               "the message name " + std::string(name) + " ends its number with " + mark + ", " +
                   std::string(why)});
}

Number read_radix(Cursor& in, std::string_view name) {
  Number number;
  number.radix = true;
  in.next();  // the &
  int base = 8;
  if (upper_ascii(in.peek()) == 'H') {
    base = 16;
    in.next();
  } else if (upper_ascii(in.peek()) == 'O') {
    in.next();
  }
  if (in.peek() == '+' || in.peek() == '-') {
    number.negative = in.peek() == '-';
    in.next();
  }
  double v = 0;
  for (;; in.next()) {
    const char c = upper_ascii(in.peek());
    int digit = -1;
    if (is_digit(c)) digit = c - '0';
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0 || digit >= base || in.done()) break;
    v = v * base + digit;
    number.digits = true;
  }
  if (std::isinf(v)) too_large(name);
  if (!number.digits) return number;
  if (number.negative) {
    number.value = -v;
  } else if (v <= 65535 && in.peek() != '&') {
    number.sixteen_bit = true;
    number.value = v >= 32768 ? v - 65536 : v;
  } else {
    number.value = v;
  }
  return number;
}

Number read_decimal(Cursor& in, std::string_view name) {
  Number number;
  in.skip_decimal_blanks();
  if (in.peek() == '+' || in.peek() == '-') {
    number.negative = in.peek() == '-';
    in.next();
  }
  Digits digits;
  long long point_shift = 0;  // digits after the point
  for (;;) {
    in.skip_decimal_blanks();
    const char c = in.peek();
    if (in.done()) break;
    if (is_digit(c)) {
      number.digits = true;
      // Leading zeros change nothing.
      if (!(digits.empty() && c == '0')) digits.add(c);
      if (number.point) ++point_shift;
      in.next();
    } else if (c == '.' && !number.point) {
      number.point = true;
      in.next();
    } else {
      break;
    }
  }
  long long exponent = 0;
  in.skip_decimal_blanks();
  if (!in.done() && (upper_ascii(in.peek()) == 'E' || upper_ascii(in.peek()) == 'D')) {
    number.exponent = true;
    in.next();
    in.skip_decimal_blanks();
    bool minus = false;
    if (in.peek() == '+' || in.peek() == '-') {
      minus = in.peek() == '-';
      in.next();
    }
    for (;;) {
      in.skip_decimal_blanks();
      if (in.done() || !is_digit(in.peek())) break;
      // Past a million the value is 0 or an overflow either way.
      if (exponent < 1'000'000) exponent = exponent * 10 + (in.peek() - '0');
      in.next();
    }
    if (minus) exponent = -exponent;
  }
  in.skip_decimal_blanks();
  if (digits.empty()) return number;  // no digits, or only zeros: 0
  const double magnitude = digits.times_ten_to(exponent - point_shift);
  if (std::isinf(magnitude)) too_large(name);
  number.value = number.negative ? -magnitude : magnitude;
  return number;
}

bool integral(const Number& number) {
  return number.digits && !number.point && !number.exponent;
}

void test_trailing_mark(const Number& number, char mark, std::string_view name) {
  switch (mark) {
    case '%':
      if (!integral(number)) mark_does_not_fit(name, mark, "which marks a whole number written without a point or an exponent");
      if (number.sixteen_bit) return;
      if (number.value < -32768 || number.value > 32767) {
        mark_does_not_fit(name, mark, "which marks a whole number from -32768 to 32767");
      }
      return;
    case '&':
      if (!integral(number)) mark_does_not_fit(name, mark, "which marks a whole number written without a point or an exponent");
      if (!number.radix &&
          (number.value < -2147483648.0 || number.value > 2147483647.0)) {
        mark_does_not_fit(name, mark, "which marks a whole number from -2147483648 to 2147483647");
      }
      return;
    default:
      return;  // ! and # are accepted, anything else is not a mark
  }
}

// The number of a name such as 123.MSG, read at once: up to 15 digits, then
// a point (or the end) and, after the point, a character that neither goes
// on with the number nor marks it. Every other name is read in full.
std::optional<double> plain_whole_number(std::string_view name) {
  std::size_t at = 0;
  std::uint64_t whole = 0;
  for (; at < name.size() && at < 15 && is_digit(name[at]); ++at) {
    whole = whole * 10 + static_cast<std::uint64_t>(name[at] - '0');
  }
  if (at == 0) return std::nullopt;
  if (at < name.size()) {
    if (name[at] != '.') return std::nullopt;
    if (++at < name.size()) {
      switch (upper_ascii(name[at])) {
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
        case ' ': case '\t': case '\n': case '\r':
        case 'E': case 'D': case '%': case '&':
          return std::nullopt;
        default:
          break;
      }
    }
  }
  return static_cast<double>(whole);
}

// Any name but a plain whole number, read in full; kept out of line, so
// that a plain whole number is read without what the full reading needs.
[[gnu::noinline]] double read_in_full(std::string_view name) {
  Cursor in(name);
  in.skip_leading_blanks();
  const Number number = in.peek() == '&' && !in.done() ? read_radix(in, name) : read_decimal(in, name);
  if (!in.done()) test_trailing_mark(number, in.peek(), name);
  return number.value;
}

}  // namespace

double leading_number(std::string_view name) {
  if (const auto plain = plain_whole_number(name)) return *plain;
  return read_in_full(name);
}

}  // namespace zandrel
