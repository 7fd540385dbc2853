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

// The OEM bytes of a wide name, each character the code page cannot spell
// exactly (a best-fit look-alike would do: a fullwidth digit, a superscript)
// made '?', which no DOS name holds.
std::string oem_or_marked(std::wstring_view wide);

// The OEM bytes of a wide host path for diagnostics, as oem_or_marked().
std::string oem_for_display(std::wstring_view wide);

// OEM bytes as the console shows them in `console_code_page` (0 for no
// console): the same bytes where the two code pages are one.
std::string console_from_oem(std::string_view bytes, unsigned console_code_page);

// UTF-8 text as the console shows it in `console_code_page`, or in the OEM
// code page for 0 (no console): what the code page cannot spell exactly
// becomes '?', never a look-alike.
std::string console_from_utf8(std::string_view text, unsigned console_code_page);

// A wide host path as UTF-8 and back, without loss: the form in which the
// case-blind walk and the host settings carry host paths.
std::string utf8_from_wide(std::wstring_view wide);
std::wstring wide_from_utf8(std::string_view bytes);

}  // namespace zandrel::win32
