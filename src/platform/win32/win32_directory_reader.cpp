/*
 * Lists a held directory by pulling batches of packed records into one buffer and copying each
 * out, its write time turned into epoch seconds on the way. The list is returned once the system
 * reports no more files; any other error discards what was gathered.
 */
#include "platform/win32/win32_directory_reader.h"

#include <windows.h>

#include <vector>

#include "platform/win32/win32_host_failure.h"

namespace zandrel::win32 {

namespace {

constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr std::uint64_t kEpochTicks = 116'444'736'000'000'000;  // 1601 to 1970

}  // namespace

std::int64_t epoch_seconds(std::uint64_t file_time) {
  if (file_time < kEpochTicks) {
    // Rounds down, as the division for later times does: one tick before 1970 gives (1 +
    // 9,999,999) / 10,000,000 = 1, so -1 and not 0.
    return -static_cast<std::int64_t>((kEpochTicks - file_time + kTicksPerSecond - 1) /
                                      kTicksPerSecond);
  }
  return static_cast<std::int64_t>((file_time - kEpochTicks) / kTicksPerSecond);
}

HostResult<std::vector<IdBothDirInfo>> read_directory_handle(void* directory) {
  std::vector<IdBothDirInfo> records;
  // Room for many records at once; each read goes on where the last ended,
  // the first starting again at the top.
  std::vector<unsigned char> buffer(64 * 1024);
  FILE_INFO_BY_HANDLE_CLASS level = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!::GetFileInformationByHandleEx(directory, level, buffer.data(),
                                        static_cast<DWORD>(buffer.size()))) {
      const std::uint32_t code = last_error();
      if (code == ERROR_NO_MORE_FILES) break;
      return HostError{failure_from_code(code, HostCall::list), "", cause_from_code(code)};
    }
    // Left at the restart level, each call would begin at the top again and the loop would not
    // end.
    level = FileIdBothDirectoryInfo;
    for (std::size_t at = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
      // The length is in bytes, and the name is not NUL-terminated.
      const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") {
        IdBothDirInfo record;
        record.name = name;
        record.attributes = entry->FileAttributes;
        record.size = static_cast<std::uint64_t>(entry->EndOfFile.QuadPart);
        record.modified = epoch_seconds(static_cast<std::uint64_t>(entry->LastWriteTime.QuadPart));
        record.file_id = static_cast<std::uint64_t>(entry->FileId.QuadPart);
        records.push_back(std::move(record));
      }
      // Zero marks the last record of this batch, not of the directory.
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
  return records;
}

}  // namespace zandrel::win32
