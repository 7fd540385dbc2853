// The number a message name starts with, read as BASIC's VAL reads a text.
#pragma once

#include <string_view>

namespace zandrel {

// Reads the decimal form (blanks ignored, an optional sign, digits with one
// point, an exponent after E or D) or the radix form (&H hexadecimal, &O or
// & octal, 16-bit unless a trailing & follows), and tests the trailing mark
// % & ! #. A name that does not start with a number reads 0. Raises 6 when
// the value is beyond the largest double, 13 when a trailing mark does not
// fit the number.
double leading_number(std::string_view name);

}  // namespace zandrel
