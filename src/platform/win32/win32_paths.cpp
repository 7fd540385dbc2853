#include "platform/win32/win32_drives.h"

#include <windows.h>

#include <vector>

#include "platform/win32/win32_text.h"

namespace zandrel {

namespace {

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

std::optional<std::wstring> environment_value(const std::wstring& name) {
  DWORD needed = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::wstring value(needed, L'\0');
  value.resize(::GetEnvironmentVariableW(name.c_str(), value.data(), needed));
  return value;
}

}  // namespace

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

Win32HostSettings win32_settings_from_environment() {
  Win32HostSettings settings;
  std::wstring name = L"ZANDREL_DRIVE_A";
  for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
    name.back() = letter;
    settings.drive_variables[static_cast<std::size_t>(letter - L'A')] = environment_value(name);
  }
  settings.host_drives = ::GetLogicalDrives();
  DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
  if (needed != 0) {
    std::wstring cwd(needed, L'\0');
    cwd.resize(::GetCurrentDirectoryW(needed, cwd.data()));
    if (auto canonical = canonical_directory(cwd)) settings.working_directory = *canonical;
  }
  return settings;
}

Win32HostSettings win32_settings_from(const HostSettings& settings) {
  Win32HostSettings wide;
  for (std::size_t i = 0; i < wide.drive_variables.size(); ++i) {
    if (settings.drive_variables[i]) {
      wide.drive_variables[i] = win32::wide_from_utf8(*settings.drive_variables[i]);
    }
  }
  if (settings.working_directory) {
    wide.working_directory = canonical_directory(win32::wide_from_utf8(*settings.working_directory));
  }
  wide.host_drives = ::GetLogicalDrives();
  return wide;
}

HostSettings settings_from_environment() {
  const Win32HostSettings wide = win32_settings_from_environment();
  HostSettings settings;
  for (std::size_t i = 0; i < wide.drive_variables.size(); ++i) {
    if (wide.drive_variables[i]) {
      settings.drive_variables[i] = win32::utf8_from_wide(*wide.drive_variables[i]);
    }
  }
  if (wide.working_directory) {
    settings.working_directory = win32::utf8_from_wide(*wide.working_directory);
  }
  return settings;
}

WideRoots win32_drive_roots(const Win32HostSettings& settings) {
  WideRoots roots;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    const auto& variable = settings.drive_variables[i];
    if (!variable) {
      if ((settings.host_drives >> i) & 1U) {
        roots[i] = std::wstring{static_cast<wchar_t>(L'A' + i), L':', L'\\'};
      }
      continue;
    }
    if (is_absolute(*variable)) roots[i] = canonical_directory(*variable);
  }
  return roots;
}

DriveTable plan_win32_drives(const WideRoots& roots,
                             const std::optional<std::wstring>& working_directory) {
  DriveTable table;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (roots[i]) table.roots[i] = win32::utf8_from_wide(long_path(*roots[i]));
  }
  if (!working_directory) return table;
  const auto current = drive_holding(roots, *working_directory, holds);
  if (!current) return table;
  table.current_drive = static_cast<char>('A' + *current);
  // A directory the code page cannot spell cannot be given to the DOS side.
  std::vector<std::string> components;
  std::wstring component;
  const std::wstring rest = working_directory->substr(roots[*current]->size()) + L"\\";
  for (wchar_t c : rest) {
    if (c != L'\\' && c != L'/') {
      component += c;
      continue;
    }
    auto bytes = win32::oem_from_wide(component);
    if (!bytes) return table;
    components.push_back(std::move(*bytes));
    component.clear();
  }
  table.current_directory = dos_directory(components);
  return table;
}

namespace {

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

DriveTable win32_drive_table(const Win32HostSettings& settings) {
  const WideRoots roots = win32_drive_roots(settings);
  DriveTable table = plan_win32_drives(roots, settings.working_directory);
  for (std::size_t i = 0; i < roots.size(); ++i) {
    const auto& variable = settings.drive_variables[i];
    if (variable) table.variables[i] = win32::oem_for_display(*variable);
    if (roots[i]) continue;
    if (!variable) {
      table.no_root[i] = NoRoot::not_set;
    } else if (variable->empty()) {
      table.no_root[i] = NoRoot::empty;
    } else if (!is_absolute(*variable)) {
      table.no_root[i] = NoRoot::not_absolute;
    } else {
      const DWORD attributes = ::GetFileAttributesW(long_path(resolved_path(*variable)).c_str());
      table.no_root[i] = attributes != INVALID_FILE_ATTRIBUTES || runs_through_a_file(*variable)
                             ? NoRoot::not_a_directory
                             : NoRoot::not_found;
    }
  }
  if (settings.working_directory) {
    table.working_directory = win32::utf8_from_wide(long_path(*settings.working_directory));
    table.working_directory_shown = win32::oem_for_display(*settings.working_directory);
  }
  return table;
}

}  // namespace zandrel
