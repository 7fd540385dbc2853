// DOS file name rules: which names are devices, and how a name becomes a
// full path such as C:\NETMAIL\CONFIG.DOG before the host sees it.
#pragma once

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

// A byte no DOS file name may hold: one below 0x20, or one of " + , : ; < = >
// [ ] |.
bool refused_in_names(unsigned char byte);

// A byte that a plain name part (no directory, no drive, no extension) may
// hold: not refused, and neither a wildcard, a separator nor a dot.
bool plain_name_byte(unsigned char byte);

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

}  // namespace zandrel
