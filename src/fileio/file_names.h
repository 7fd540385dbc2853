// DOS file name rules: which names are devices, and how a name becomes a
// full path such as C:\NETMAIL\CONFIG.DOG before the host sees it.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error_numbers.h"
#include "dos/file_services.h"

namespace zandrel {

constexpr std::size_t kMaxFullPath = 129;

enum class DeviceWord { kybd, scrn, cons, com1, com2, lpt1, lpt2, lpt3, pipe };

// The device a name opens: its first four characters are a device word in
// any letter case and its fifth is a colon. Anything else names a file.
std::optional<DeviceWord> classify(std::string_view name);

namespace name_bytes {

// The byte rules as a table, for they are asked for every byte of every name.
enum Rule : unsigned char { kRefused = 1, kNotPlain = 2 };

constexpr std::array<unsigned char, 256> make_rules() {
  std::array<unsigned char, 256> rules{};
  for (int byte = 0; byte < 0x20; ++byte) rules[byte] = kRefused | kNotPlain;
  for (unsigned char byte : std::string_view("\"+,:;<=>[]|")) rules[byte] = kRefused | kNotPlain;
  for (unsigned char byte : std::string_view("*?\\/.")) rules[byte] = kNotPlain;
  return rules;
}

inline constexpr std::array<unsigned char, 256> kRules = make_rules();

}  // namespace name_bytes

// A byte no DOS file name may hold: one below 0x20, or one of " + , : ; < = >
// [ ] |.
constexpr bool refused_in_names(unsigned char byte) {
  return (name_bytes::kRules[byte] & name_bytes::kRefused) != 0;
}

// A byte that a plain name part (no directory, no drive, no extension) may
// hold: not refused, and neither a wildcard, a separator nor a dot.
constexpr bool plain_name_byte(unsigned char byte) {
  return (name_bytes::kRules[byte] & name_bytes::kNotPlain) == 0;
}

struct FullPath {
  std::string path;       // at most 129 characters, a to z upper-cased
  bool wildcard = false;  // the path holds * or ?
};

// The resolution of a name, or the error number that refuses it. The DOS
// listing reports refusals in its output, so it needs them as values.
struct Resolution {
  std::optional<FullPath> full;
  ErrorNumber error = ErrorNumber::bad_file_name;
  char drive = 0;   // the drive of the name, when the refusal concerns it
  std::string why;  // what the name rules refuse, in words
};

Resolution try_resolve(std::string_view name, const DriveView& drives);

// Resolves `name`; raises 64 for a name that breaks the rules and 68 when the
// drive of a relative name has no current directory (the diagnostic names
// the setting behind that).
FullPath resolve(std::string_view name, const DriveView& drives);

// The full path that resolve() gives for `directory` and `name` written one
// after the other, where `directory` is what resolve() gave for a directory
// name ending in a separator, and `name` one component that the rules take
// as it is written but for its letter case and length: so a directory's
// files are resolved without the directory again. nullopt for anything
// else (a separator, a dot name, a wildcard, a byte or a length the rules
// refuse), which resolve() must then be asked for, whole.
std::optional<FullPath> resolve_in(const FullPath& directory, std::string_view name);

}  // namespace zandrel
