#include "platform/win32/win32_paths.h"

#include <windows.h>

#include <cwchar>
#include <string_view>
#include <vector>

#include "platform/host_parts.h"
#include "platform/win32/win32_text.h"

namespace zandrel {

namespace {

// The host path that hands `path` to the wide-character API whatever its
// length: "\\?\D:\..." or "\\?\UNC\server\share\...".
std::wstring long_path(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  // The device namespace's spelling of a drive or volume path, which the
  // long form spells with "\\?\".
  if (path.rfind(L"\\\\.\\", 0) == 0) return L"\\\\?\\" + path.substr(4);
  if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
    return L"\\\\?\\UNC\\" + path.substr(2);
  }
  return L"\\\\?\\" + path;
}

bool same_text(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool holds(const std::wstring& root, const std::wstring& path) {
  if (path.size() < root.size() || !same_text(root, std::wstring_view(path).substr(0, root.size()))) {
    return false;
  }
  return path.size() == root.size() || root.back() == L'\\' || path[root.size()] == L'\\';
}

bool is_absolute(const std::wstring& path) {
  const bool drive = path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
  const bool share = path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') &&
                     (path[1] == L'\\' || path[1] == L'/');
  return drive || share;
}

// A host path without the "\\?\" prefix, as GetFinalPathNameByHandleW gives
// it back.
std::wstring without_prefix(std::wstring path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

// The absolute `path` with its "." and ".." components resolved and its
// separators made backslashes, without GetFullPathNameW, which turns a
// folder named like a device (C:\fido\AUX, NUL.DOG) into the device itself.
// A path in the long form already is taken as it is.
std::wstring resolved_path(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  std::wstring root;
  std::wstring rest;
  std::size_t fixed = 0;  // components of the rest that ".." does not climb above
  const bool device_form = path.size() >= 4 && (path[0] == L'\\' || path[0] == L'/') &&
                           (path[1] == L'\\' || path[1] == L'/') && path[2] == L'.' &&
                           (path[3] == L'\\' || path[3] == L'/');
  if (device_form) {
    root = L"\\\\.";
    rest = path.substr(4);
    fixed = 1;  // C:, UNC or a volume's name
  } else if (is_absolute(path) && path[1] != L':') {
    root = L"\\\\";
    rest = path.substr(2);
    fixed = 2;  // the server and the share
  } else {
    root = path.substr(0, 2);
    rest = path.substr(2);
  }
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= rest.size(); ++at) {
    if (at < rest.size() && rest[at] != L'\\' && rest[at] != L'/') continue;
    std::wstring part = rest.substr(start, at - start);
    start = at + 1;
    if (part.empty() || part == L".") continue;
    if (part == L"..") {
      if (parts.size() > fixed) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(part));
  }
  std::wstring resolved = root;
  for (const std::wstring& part : parts) resolved += L"\\" + part;
  if (parts.size() <= fixed) resolved += L"\\";
  return resolved;
}

// The canonical spelling of an existing directory, symbolic links and
// junctions resolved; nullopt when it is no directory.
std::optional<std::wstring> canonical_directory(const std::wstring& path) {
  std::wstring full;
  if (is_absolute(path) || path.rfind(L"\\\\?\\", 0) == 0) {
    full = without_prefix(long_path(resolved_path(path)));
  } else {
    DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return std::nullopt;
    full.assign(needed, L'\0');
    full.resize(::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr));
  }
  HANDLE directory = ::CreateFileW(long_path(full).c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (directory == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool is_directory = ::GetFileInformationByHandle(directory, &info) &&
                            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  std::wstring final_path(MAX_PATH, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(directory, final_path.data(),
                                             static_cast<DWORD>(final_path.size()), 0);
  if (length >= final_path.size()) {
    final_path.resize(length + 1);
    length = ::GetFinalPathNameByHandleW(directory, final_path.data(),
                                         static_cast<DWORD>(final_path.size()), 0);
  }
  ::CloseHandle(directory);
  if (!is_directory) return std::nullopt;
  if (length == 0 || length >= final_path.size()) return full;
  final_path.resize(length);
  return without_prefix(final_path);
}

// Whether the absolute `path` names nothing because an entry on the way is
// a file: Windows says only that the path was not found.
bool runs_through_a_file(std::wstring path) {
  for (;;) {
    const std::size_t cut = path.find_last_of(L"\\/");
    // Down to the drive or the share, nothing on the way was a file.
    if (cut == std::wstring::npos || cut < 3) return false;
    path.resize(cut);
    const DWORD attributes = ::GetFileAttributesW(long_path(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
}

}  // namespace

HostSettings settings_from_environment() {
  HostSettings settings;
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      const std::wstring_view text = entry;
      // The names of the hidden variables that keep each drive's current
      // directory ("=C:") begin with '='.
      const std::size_t equals = text.find(L'=', 1);
      if (equals == std::wstring_view::npos) continue;
      settings.add(win32::utf8_from_wide(text.substr(0, equals)),
                   win32::utf8_from_wide(text.substr(equals + 1)));
    }
    ::FreeEnvironmentStringsW(block);
  }
  DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
  if (needed != 0) {
    std::wstring cwd(needed, L'\0');
    cwd.resize(::GetCurrentDirectoryW(needed, cwd.data()));
    settings.working_directory = win32::utf8_from_wide(cwd);
  }
  settings.working_directory_is_current = true;
  return settings;
}

std::array<std::optional<std::string>, 26> Win32Paths::own_drives() const {
  std::array<std::optional<std::string>, 26> drives;
  const DWORD letters = ::GetLogicalDrives();
  for (std::size_t i = 0; i < drives.size(); ++i) {
    if (((letters >> i) & 1U) == 0) continue;
    drives[i] = win32::utf8_from_wide(long_path({static_cast<wchar_t>(L'A' + i), L':', L'\\'}));
  }
  return drives;
}

bool Win32Paths::is_absolute(const std::string& path) const {
  return zandrel::is_absolute(win32::wide_from_utf8(path));
}

FoundPath Win32Paths::find(const std::string& path) {
  const std::wstring wide = win32::wide_from_utf8(path);
  FoundPath found;
  if (auto canonical = canonical_directory(wide)) {
    found.kind = PathKind::directory;
    found.path = win32::utf8_from_wide(long_path(*canonical));
    found.shown = win32::oem_for_display(*canonical);
    return found;
  }
  // Windows says only that the path was not found, for a file on the way
  // as for nothing there.
  const bool absolute = zandrel::is_absolute(wide);
  const DWORD attributes =
      absolute ? ::GetFileAttributesW(long_path(resolved_path(wide)).c_str()) : INVALID_FILE_ATTRIBUTES;
  found.kind = attributes != INVALID_FILE_ATTRIBUTES || (absolute && runs_through_a_file(wide))
                   ? PathKind::not_a_directory
                   : PathKind::nothing;
  return found;
}

std::optional<PathBelow> Win32Paths::below(const std::string& root, const std::string& path) const {
  const std::wstring wide_root = win32::wide_from_utf8(root);
  const std::wstring wide_path = win32::wide_from_utf8(path);
  if (!holds(wide_root, wide_path)) return std::nullopt;
  PathBelow below;
  std::wstring name;
  const std::wstring rest = wide_path.substr(wide_root.size()) + L"\\";
  for (wchar_t c : rest) {
    if (c != L'\\' && c != L'/') {
      name += c;
      continue;
    }
    if (name.empty()) continue;
    if (auto bytes = win32::oem_from_wide(name)) {
      below.names.push_back(std::move(*bytes));
    } else {
      below.spelling = Spelling::none;
    }
    name.clear();
  }
  return below;
}

std::string Win32Paths::shown(const std::string& path) const {
  return win32::oem_for_display(win32::wide_from_utf8(path));
}

}  // namespace zandrel
