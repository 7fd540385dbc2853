#include "platform/win32/win32_directory_reader.h"

#include <windows.h>

#include "platform/win32/win32_host_failure.h"
#include "platform/win32/win32_text.h"

namespace zandrel::win32 {

namespace {

constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr std::uint64_t kEpochTicks = 116'444'736'000'000'000;  // 1601 to 1970

std::uint64_t join_halves(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

HostDirectoryEntry entry_from(const WIN32_FIND_DATAW& found) {
  HostDirectoryEntry entry;
  entry.name = found.cFileName;
  entry.dos_name = oem_from_wide(entry.name);
  entry.attributes = found.dwFileAttributes;
  entry.size = join_halves(found.nFileSizeHigh, found.nFileSizeLow);
  entry.modified = epoch_seconds(
      join_halves(found.ftLastWriteTime.dwHighDateTime, found.ftLastWriteTime.dwLowDateTime));
  return entry;
}

}  // namespace

std::int64_t epoch_seconds(std::uint64_t file_time) {
  if (file_time < kEpochTicks) {
    return -static_cast<std::int64_t>((kEpochTicks - file_time + kTicksPerSecond - 1) /
                                      kTicksPerSecond);
  }
  return static_cast<std::int64_t>((file_time - kEpochTicks) / kTicksPerSecond);
}

HostResult<std::vector<HostDirectoryEntry>> read_host_directory(
    const std::wstring& directory) {
  std::wstring pattern = directory;
  if (pattern.empty() || pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  // The basic level leaves out short names; the pattern "*" matches every
  // long one, and the name rules are applied to them by the caller.
  HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  std::vector<HostDirectoryEntry> entries;
  if (search == INVALID_HANDLE_VALUE) {
    const std::uint32_t code = last_error();
    if (code != ERROR_FILE_NOT_FOUND) {
      return HostError{failure_from_code(code, HostCall::list), utf8_from_wide(directory)};
    }
    // Nothing matched "*": an empty drive root, or no directory at all.
    const DWORD attributes = ::GetFileAttributesW(directory.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return HostError{HostFailure::path_not_found, utf8_from_wide(directory)};
    }
    return entries;
  }
  std::uint32_t code = ERROR_NO_MORE_FILES;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") entries.push_back(entry_from(found));
    if (!::FindNextFileW(search, &found)) {
      code = last_error();
      break;
    }
  } while (true);
  ::FindClose(search);
  if (code != ERROR_NO_MORE_FILES) {
    return HostError{failure_from_code(code, HostCall::list), utf8_from_wide(directory)};
  }
  return entries;
}

}  // namespace zandrel::win32
