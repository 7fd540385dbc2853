// Names between the DOS side's bytes and the wide-character API, through
// the OEM code page, the one DOS programs and the console use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zandrel::win32 {

// The wide spelling of OEM bytes. Every byte has one.
std::wstring wide_from_oem(std::string_view bytes);

// The OEM bytes of a wide name, when the code page holds every character of
// it exactly: no best-fit substitute, and the bytes read back as this very
// name. nullopt otherwise.
std::optional<std::string> oem_from_wide(std::wstring_view wide);

// The OEM bytes of a wide host path for diagnostics: what the code page
// cannot hold becomes '?'.
std::string oem_for_display(std::wstring_view wide);

// A wide host path as UTF-8 and back, without loss: the form in which the
// case-blind walk and the host settings carry host paths.
std::string utf8_from_wide(std::wstring_view wide);
std::wstring wide_from_utf8(std::string_view bytes);

}  // namespace zandrel::win32
