#include "platform/win32/win32_text.h"

#include <windows.h>

namespace zandrel::win32 {

namespace {

std::wstring widen(std::string_view bytes, UINT code_page) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int needed = ::MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  ::MultiByteToWideChar(code_page, 0, bytes.data(), size, wide.data(), needed);
  return wide;
}

std::string narrow(std::wstring_view wide, UINT code_page, DWORD flags, BOOL* used_default) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int needed = ::WideCharToMultiByte(code_page, flags, wide.data(), size, nullptr, 0,
                                           nullptr, used_default);
  std::string bytes(static_cast<std::size_t>(needed), '\0');
  ::WideCharToMultiByte(code_page, flags, wide.data(), size, bytes.data(), needed, nullptr,
                        used_default);
  return bytes;
}

}  // namespace

std::wstring wide_from_oem(std::string_view bytes) { return widen(bytes, CP_OEMCP); }

std::optional<std::string> oem_from_wide(std::wstring_view wide) {
  BOOL used_default = FALSE;
  std::string bytes = narrow(wide, CP_OEMCP, WC_NO_BEST_FIT_CHARS, &used_default);
  // A name that would come back as another name must not be listed: every
  // name the DOS side is given has to lead back to the same host file.
  if (used_default || wide_from_oem(bytes) != wide) return std::nullopt;
  return bytes;
}

std::string oem_or_marked(std::wstring_view wide) {
  if (auto exact = oem_from_wide(wide)) return *exact;
  // Character by character, a surrogate pair as one: what has no exact
  // spelling becomes '?', never a look-alike, which would be another
  // file's name (a fullwidth 99 as 99, a fullwidth short name as the
  // short name itself).
  std::string bytes;
  for (std::size_t at = 0; at < wide.size();) {
    std::size_t length = 1;
    if (at + 1 < wide.size() && wide[at] >= 0xD800 && wide[at] <= 0xDBFF &&
        wide[at + 1] >= 0xDC00 && wide[at + 1] <= 0xDFFF) {
      length = 2;
    }
    auto one = oem_from_wide(wide.substr(at, length));
    bytes += one ? *one : std::string("?");
    at += length;
  }
  return bytes;
}

std::string oem_for_display(std::wstring_view wide) { return oem_or_marked(wide); }

std::string console_from_oem(std::string_view bytes, unsigned console_code_page) {
  if (console_code_page == 0 || console_code_page == ::GetOEMCP()) return std::string(bytes);
  return narrow(wide_from_oem(bytes), console_code_page, 0, nullptr);
}

std::string utf8_from_wide(std::wstring_view wide) {
  return narrow(wide, CP_UTF8, 0, nullptr);
}

std::wstring wide_from_utf8(std::string_view bytes) { return widen(bytes, CP_UTF8); }

std::string console_from_utf8(std::string_view text, unsigned console_code_page) {
  if (console_code_page == CP_UTF8) return std::string(text);
  const UINT code_page = console_code_page == 0 ? CP_OEMCP : console_code_page;
  BOOL used_default = FALSE;
  // Code pages of several bytes a character take no flags, and tell of no
  // default used.
  CPINFOEXW info{};
  const bool plain = ::GetCPInfoExW(code_page, 0, &info) && info.MaxCharSize == 1;
  return narrow(wide_from_utf8(text), code_page, plain ? WC_NO_BEST_FIT_CHARS : 0,
                plain ? &used_default : nullptr);
}

}  // namespace zandrel::win32
