#include "platform/win32/win32_host_files.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/directory_index.h"
#include "platform/win32/win32_directory_reader.h"
#include "platform/win32/win32_host_failure.h"
#include "platform/win32/win32_text.h"

namespace zandrel {

namespace {

std::wstring wide(const std::string& host_path) { return win32::wide_from_utf8(host_path); }

// A host path as the user knows it: without the long-path prefix, in the
// code page the console shows.
std::string display(const std::string& host_path) {
  std::wstring path = wide(host_path);
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    path = L"\\\\" + path.substr(8);
  } else if (path.rfind(L"\\\\?\\", 0) == 0) {
    path = path.substr(4);
  }
  return win32::oem_for_display(path);
}

HostError shown(HostError error) {
  error.host_path = display(error.host_path);
  return error;
}

// The device a name stands for, as DOS takes it: the name part alone counts,
// so NUL.MSG is the null device in every directory.
std::optional<std::wstring> device_of(const std::string& name) {
  static constexpr std::array<std::pair<std::string_view, const wchar_t*>, 11> kDevices{{
      {"CON", L"CON"},          {"AUX", L"\\\\.\\COM1"},  {"PRN", L"\\\\.\\LPT1"},
      {"NUL", L"\\\\.\\NUL"},   {"COM1", L"\\\\.\\COM1"}, {"COM2", L"\\\\.\\COM2"},
      {"COM3", L"\\\\.\\COM3"}, {"COM4", L"\\\\.\\COM4"}, {"LPT1", L"\\\\.\\LPT1"},
      {"LPT2", L"\\\\.\\LPT2"}, {"LPT3", L"\\\\.\\LPT3"},
  }};
  if (name.empty()) return std::nullopt;
  const std::string base = upper_ascii(name.substr(0, name.find('.')));
  for (const auto& [word, host] : kDevices) {
    if (base == word) return std::wstring(host);
  }
  return std::nullopt;
}

// The failure of the last Win32 call, with what its code tells of the cause.
HostError last_error_of(HostCall call, const std::string& host_path) {
  const std::uint32_t code = win32::last_error();
  return HostError{win32::failure_from_code(code, call), host_path, win32::cause_from_code(code)};
}

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

// What the names of temporary files begin with: a dot, so that no DOS name
// and no listing is ever one.
constexpr std::wstring_view kTemporaryPrefix = L".zandrel-";

// The whole file, and every byte it may grow to.
constexpr DWORD kWholeFile = MAXDWORD;

DWORD desired_access(Access access) {
  return access == Access::read    ? GENERIC_READ
         : access == Access::write ? GENERIC_WRITE
                                   : GENERIC_READ | GENERIC_WRITE;
}

// Others may open the file as they like; what they may not do while the
// program holds it is said by the lock taken after the open, as DOS
// compatibility mode says it. Another program's deny mode still refuses
// this open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Opens `name` in the directory held by `directory`, not by its path: a
// directory renamed, or replaced by a junction, after it was listed does not
// send the open elsewhere. The Win32 API has no call for this; the native
// one underneath it has. On failure the thread's last error is set as a
// Win32 call would set it.
HANDLE open_in_directory(HANDLE directory, const std::wstring& name, DWORD access,
                         bool as_itself) {
  UNICODE_STRING object_name{};
  object_name.Buffer = const_cast<PWSTR>(name.c_str());
  object_name.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  object_name.MaximumLength = object_name.Length;
  OBJECT_ATTRIBUTES attributes{};
  InitializeObjectAttributes(&attributes, &object_name, OBJ_CASE_INSENSITIVE, directory, nullptr);
  IO_STATUS_BLOCK status_block{};
  HANDLE handle = nullptr;
  const ULONG options = FILE_SYNCHRONOUS_IO_NONALERT | (as_itself ? FILE_OPEN_REPARSE_POINT : 0);
  const NTSTATUS status =
      ::NtCreateFile(&handle, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes,
                     &status_block, nullptr, FILE_ATTRIBUTE_NORMAL, kShareAll, FILE_OPEN, options,
                     nullptr, 0);
  if (status < 0) {
    win32::set_last_error(::RtlNtStatusToDosError(status));
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

// Why an open of an existing entry was refused, as far as its attributes
// tell: they say it better than the error code does.
HostCause refusal_cause(const std::wstring& path, Access access, HostCause from_code) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return from_code;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return HostCause::symbolic_link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return HostCause::directory;
  if (access != Access::read && (attributes & FILE_ATTRIBUTE_READONLY)) {
    return HostCause::read_only_file;
  }
  return from_code;
}

// What kind of hold another program has when a share mode refused the open:
// one that still lets the file be read is the counterpart of a shared lock.
HostCause share_mode_cause(const std::wstring& path, Access access) {
  if (access == Access::read) return HostCause::locked_exclusive;
  HANDLE probe = ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return HostCause::locked_exclusive;
  ::CloseHandle(probe);
  return HostCause::locked_shared;
}

// Whether the lock that refused an exclusive one is itself shared: a shared
// lock can then still be had.
bool conflicting_lock_is_shared(HANDLE handle) {
  OVERLAPPED whole = at_offset(0);
  if (!::LockFileEx(handle, LOCKFILE_FAIL_IMMEDIATELY, 0, kWholeFile, kWholeFile, &whole)) {
    return false;
  }
  (void)::UnlockFileEx(handle, 0, kWholeFile, kWholeFile, &whole);
  return true;
}

}  // namespace

Win32HostFiles::Win32HostFiles(const Win32HostSettings& settings)
    : walk_(*this, win32_drive_table(settings)) {
  // Windows lets no directory be renamed or removed while a handle that
  // does not share deletion is open on it: held from the start, the
  // working directory stays where CONFIG.DOG and DIRFILE are looked for.
  if (const auto& working = walk_.drives().working_directory) {
    HANDLE held = ::CreateFileW(wide(*working).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE |
                                                            SYNCHRONIZE,
                                kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                nullptr);
    if (held != INVALID_HANDLE_VALUE) directory_handles_.emplace(*working, held);
  }
}

Win32HostFiles::~Win32HostFiles() {
  while (!open_.empty()) (void)close(open_.begin()->first);
  for (const auto& [path, handle] : directory_handles_) ::CloseHandle(handle);
}

char Win32HostFiles::current_drive() const { return walk_.drives().current_drive; }

std::optional<std::string> Win32HostFiles::current_directory(char drive) const {
  return walk_.drives().directory_of(drive);
}

HostResult<std::vector<std::string>> Win32HostFiles::read_names(const std::string& directory) {
  auto entries = win32::read_host_directory(wide(directory));
  if (!entries.ok()) return entries.error();
  std::vector<std::string> names;
  names.reserve(entries.value().size());
  // A name the code page cannot spell exactly is out of the DOS side's
  // reach.
  for (const win32::HostDirectoryEntry& entry : entries.value()) {
    if (entry.dos_name) names.push_back(*entry.dos_name);
  }
  return names;
}

HostResult<bool> Win32HostFiles::entry_exists(const std::string& path) {
  if (::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const std::uint32_t code = win32::last_error();
  if (code == ERROR_PATH_NOT_FOUND || code == ERROR_DIRECTORY) {
    return HostError{HostFailure::path_not_found, path};
  }
  return false;
}

std::string Win32HostFiles::join(const std::string& directory, const std::string& name) const {
  const std::string host_name = win32::utf8_from_wide(win32::wide_from_oem(name));
  if (!directory.empty() && directory.back() == '\\') return directory + host_name;
  return directory + "\\" + host_name;
}

void* Win32HostFiles::directory_handle(const std::string& directory) {
  auto known = directory_handles_.find(directory);
  if (known != directory_handles_.end()) return known->second;
  HANDLE handle = ::CreateFileW(wide(directory).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE |
                                                             SYNCHRONIZE,
                                kShareAll | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  directory_handles_.emplace(directory, handle);
  return handle;
}

HostHandle Win32HostFiles::keep(OpenFile file) {
  const HostHandle handle = next_handle_++;
  open_.emplace(handle, std::move(file));
  return handle;
}

HostResult<HostHandle> Win32HostFiles::open_device(const std::wstring& device_name,
                                                   Access access) {
  std::wstring device = device_name;
  // The console is two devices on Windows, one for each direction.
  if (device == L"CON") device = access == Access::read ? L"CONIN$" : L"CONOUT$";
  const std::string shown_name = win32::oem_for_display(device_name);
  HANDLE handle = ::CreateFileW(device.c_str(), desired_access(access), kShareAll, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error_of(HostCall::open, shown_name);
  OpenFile file;
  file.handle = handle;
  file.access = access;
  file.host_path = shown_name;
  return keep(std::move(file));
}

HostResult<HostHandle> Win32HostFiles::open(const std::string& full_path, Access access,
                                            OpenKind kind) {
  auto located = walk_.locate(full_path);
  if (!located.ok()) return shown(located.error());
  const Location& location = located.value();
  if (auto device = device_of(location.name)) {
    // A message file is a disk file or nothing.
    if (kind == OpenKind::message) {
      return HostError{HostFailure::access_denied, display(location.path), HostCause::device};
    }
    return open_device(*device, access);
  }
  if (!location.found) {
    return HostError{HostFailure::file_not_found, display(location.path)};
  }
  auto opened = open_disk_file(location, access, kind);
  if (!opened.ok()) return shown(opened.error());
  return opened;
}

HostResult<HostHandle> Win32HostFiles::open_disk_file(const Location& location, Access access,
                                                      OpenKind kind) {
  const std::string& path = location.path;
  const std::wstring host_path = wide(path);
  // A message file is opened as itself: a symbolic link or a junction is
  // seen, and refused, instead of being followed. It is opened in the
  // directory that was listed, through the handle taken at the listing.
  const bool as_itself = kind == OpenKind::message;
  HANDLE directory = kind == OpenKind::message && !location.name.empty()
                         ? directory_handle(location.directory)
                         : nullptr;
  HANDLE handle =
      directory != nullptr
          ? open_in_directory(directory, win32::wide_from_oem(location.name),
                              desired_access(access), as_itself)
          : ::CreateFileW(host_path.c_str(), desired_access(access), kShareAll, nullptr,
                          OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | (as_itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
                          nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    HostError error = last_error_of(HostCall::open, path);
    if (error.failure == HostFailure::access_denied) {
      error.cause = refusal_cause(host_path, access, error.cause);
    } else if (error.failure == HostFailure::sharing_violation) {
      error.cause = share_mode_cause(host_path, access);
    } else if (error.failure == HostFailure::file_not_found &&
               ::GetFileAttributesW(wide(location.directory).c_str()) ==
                   INVALID_FILE_ATTRIBUTES) {
      // The lookup may have been served from the cache: whether the
      // directory itself is gone decides between a missing file and a
      // missing path.
      error.failure = HostFailure::path_not_found;
    }
    return error;
  }
  auto refuse = [&](HostFailure why, HostCause cause) -> HostResult<HostHandle> {
    ::CloseHandle(handle);
    return HostError{why, path, cause};
  };
  const bool disk = ::GetFileType(handle) == FILE_TYPE_DISK;
  if (kind == OpenKind::message && !disk) {
    return refuse(HostFailure::access_denied, HostCause::device);
  }
  if (disk) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) {
      HostError error = last_error_of(HostCall::open, path);
      return refuse(error.failure, error.cause);
    }
    const DWORD attributes = info.dwFileAttributes;
    if (kind == OpenKind::message && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      return refuse(HostFailure::access_denied, HostCause::symbolic_link);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      return refuse(HostFailure::access_denied, HostCause::directory);
    }
    // The read-only attribute is the program's own check, so it holds for
    // an Administrator and for root under an emulator as well.
    if (access != Access::read && (attributes & FILE_ATTRIBUTE_READONLY)) {
      return refuse(HostFailure::access_denied, HostCause::read_only_file);
    }
    // Never waits: a lock held by another program is a sharing failure at
    // once, as DOS gives it.
    OVERLAPPED whole = at_offset(0);
    const DWORD mode = LOCKFILE_FAIL_IMMEDIATELY |
                       (access == Access::read ? 0 : LOCKFILE_EXCLUSIVE_LOCK);
    if (!::LockFileEx(handle, mode, 0, kWholeFile, kWholeFile, &whole)) {
      HostError error = last_error_of(HostCall::open, path);
      if (error.failure == HostFailure::sharing_violation) {
        error.cause = access != Access::read && conflicting_lock_is_shared(handle)
                          ? HostCause::locked_shared
                          : HostCause::locked_exclusive;
      }
      return refuse(error.failure, error.cause);
    }
  }
  OpenFile file;
  file.handle = handle;
  file.access = access;
  file.disk = disk;
  file.host_path = display(path);
  return keep(std::move(file));
}

HostResult<Done> Win32HostFiles::probe(const std::string& full_path, Access access,
                                       OpenKind kind) {
  auto located = walk_.locate(full_path);
  if (!located.ok()) return shown(located.error());
  const Location& location = located.value();
  if (device_of(location.name)) {
    if (kind == OpenKind::message) {
      return HostError{HostFailure::access_denied, display(location.path), HostCause::device};
    }
    return Done{};
  }
  if (!location.found) return HostError{HostFailure::file_not_found, display(location.path)};
  const std::wstring host_path = wide(location.path);
  // Opened for reading only, with every sharing allowed, and no lock
  // taken: no other program's hold is disturbed.
  HANDLE handle = ::CreateFileW(host_path.c_str(), GENERIC_READ, kShareAll | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS |
                                    (kind == OpenKind::message ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
                                nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    HostError error = last_error_of(HostCall::open, location.path);
    if (error.failure == HostFailure::access_denied) {
      error.cause = refusal_cause(host_path, access, error.cause);
    } else if (error.failure == HostFailure::sharing_violation) {
      // Another program's hold refuses even reading: it refuses all.
      error.cause = HostCause::locked_exclusive;
    }
    return shown(std::move(error));
  }
  auto answer = [&](std::optional<HostError> refusal) -> HostResult<Done> {
    ::CloseHandle(handle);
    if (refusal) return shown(std::move(*refusal));
    return Done{};
  };
  const std::string& path = location.path;
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    if (kind == OpenKind::message) {
      return answer(HostError{HostFailure::access_denied, path, HostCause::device});
    }
    return answer(std::nullopt);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) {
    return answer(last_error_of(HostCall::open, path));
  }
  const DWORD attributes = info.dwFileAttributes;
  if (kind == OpenKind::message && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return answer(HostError{HostFailure::access_denied, path, HostCause::symbolic_link});
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return answer(HostError{HostFailure::access_denied, path, HostCause::directory});
  }
  if (access != Access::read && (attributes & FILE_ATTRIBUTE_READONLY)) {
    return answer(HostError{HostFailure::access_denied, path, HostCause::read_only_file});
  }
  // An exclusive lock of another program refuses a read of what it locks;
  // reading the first byte tells, without a lock of the program's own.
  char first = 0;
  DWORD got = 0;
  OVERLAPPED start = at_offset(0);
  if (!::ReadFile(handle, &first, 1, &got, &start) &&
      win32::last_error() == ERROR_LOCK_VIOLATION) {
    return answer(HostError{HostFailure::sharing_violation, path, HostCause::locked_exclusive});
  }
  return answer(std::nullopt);
}

HostResult<FileIdentity> Win32HostFiles::identity(HostHandle handle) {
  auto& file = open_.at(handle);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.handle, &info)) {
    return last_error_of(HostCall::read, file.host_path);
  }
  return identity_of(info);
}

HostResult<bool> Win32HostFiles::is_character_device(HostHandle handle) {
  return ::GetFileType(open_.at(handle).handle) == FILE_TYPE_CHAR;
}

HostResult<Done> Win32HostFiles::set_raw_mode(HostHandle handle) {
  auto& file = open_.at(handle);
  DWORD mode = 0;
  // Only the console has a cooked mode to leave; other devices pass bytes
  // unchanged already.
  if (file.saved_console_mode || !::GetConsoleMode(file.handle, &mode)) return Done{};
  const DWORD raw = mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                               ENABLE_PROCESSED_INPUT);
  if (!::SetConsoleMode(file.handle, raw)) {
    return HostError{HostFailure::hardware_fault, file.host_path};
  }
  file.saved_console_mode = mode;
  return Done{};
}

HostResult<std::size_t> Win32HostFiles::read(HostHandle handle, std::span<char> buffer) {
  auto& file = open_.at(handle);
  DWORD got = 0;
  const DWORD size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), MAXDWORD));
  if (!::ReadFile(file.handle, buffer.data(), size, &got, nullptr)) {
    const std::uint32_t code = win32::last_error();
    // The writer of a pipe has gone: that is the end of the data.
    if (code == ERROR_BROKEN_PIPE) return std::size_t{0};
    return HostError{win32::failure_from_code(code, HostCall::read), file.host_path,
                     win32::cause_from_code(code)};
  }
  return static_cast<std::size_t>(got);
}

HostResult<Done> Win32HostFiles::seek(HostHandle handle, std::uint64_t offset) {
  open_.at(handle).position = offset;
  return Done{};
}

HostResult<std::size_t> Win32HostFiles::write(HostHandle handle, std::string_view bytes) {
  auto& file = open_.at(handle);
  if (file.access == Access::read) return HostError{HostFailure::access_denied, file.host_path};
  DWORD put = 0;
  const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MAXDWORD));
  OVERLAPPED where = at_offset(file.position);
  if (!::WriteFile(file.handle, bytes.data(), size, &put, file.disk ? &where : nullptr)) {
    return last_error_of(HostCall::write, file.host_path);
  }
  file.position += put;
  return static_cast<std::size_t>(put);
}

HostResult<Done> Win32HostFiles::close(HostHandle handle) {
  auto at = open_.find(handle);
  if (at == open_.end()) return Done{};
  OpenFile file = std::move(at->second);
  open_.erase(at);
  if (file.saved_console_mode) (void)::SetConsoleMode(file.handle, *file.saved_console_mode);
  // Released at once, not whenever the system gets round to it after the
  // close: the next program may want the file straight away.
  if (file.disk) {
    OVERLAPPED whole = at_offset(0);
    (void)::UnlockFileEx(file.handle, 0, kWholeFile, kWholeFile, &whole);
  }
  if (!::CloseHandle(file.handle)) return last_error_of(HostCall::close, file.host_path);
  return Done{};
}

std::string Win32HostFiles::host_path(HostHandle handle) const {
  auto at = open_.find(handle);
  return at == open_.end() ? std::string() : at->second.host_path;
}

std::string Win32HostFiles::host_path(const std::string& full_path) {
  return display(walk_.host_path(full_path));
}

HostResult<Done> Win32HostFiles::remove(const std::string& full_path,
                                        const std::optional<FileIdentity>& only) {
  auto located = walk_.locate(full_path);
  if (!located.ok()) return shown(located.error());
  const Location& location = located.value();
  if (device_of(location.name)) {
    return HostError{HostFailure::access_denied, display(location.path), HostCause::device};
  }
  if (!location.found) return HostError{HostFailure::file_not_found, display(location.path)};
  if (!only) {
    if (!::DeleteFileW(wide(location.path).c_str())) {
      return shown(last_error_of(HostCall::remove, location.path));
    }
    walk_.removed(location);
    return Done{};
  }
  // The file is opened, known to be that very one, and removed through the
  // same handle: nothing put under its name meanwhile can be the one that
  // goes.
  HANDLE handle = ::CreateFileW(wide(location.path).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                kShareAll | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return shown(last_error_of(HostCall::remove, location.path));
  BY_HANDLE_FILE_INFORMATION info{};
  std::optional<HostError> failed;
  if (!::GetFileInformationByHandle(handle, &info)) {
    failed = last_error_of(HostCall::remove, location.path);
  } else if (!(identity_of(info) == *only)) {
    failed = HostError{HostFailure::file_not_found, location.path, HostCause::replaced};
  } else {
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    if (!::SetFileInformationByHandle(handle, FileDispositionInfo, &gone, sizeof gone)) {
      failed = last_error_of(HostCall::remove, location.path);
    }
  }
  ::CloseHandle(handle);
  if (failed) return shown(std::move(*failed));
  walk_.removed(location);
  return Done{};
}

HostResult<std::vector<DirEntry>> Win32HostFiles::list_directory(const std::string& full_dir,
                                                                 const EntryFilter& wanted) {
  auto directory = walk_.locate_directory(full_dir);
  if (!directory.ok()) return shown(directory.error());
  const std::string& path = directory.value();
  // The handle is taken before the directory is read, and the message files
  // of this listing are opened through it: they are the files of the
  // directory that was listed, even when it is renamed or replaced by a
  // junction before they are flagged.
  HANDLE handle = ::CreateFileW(wide(path).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE |
                                                        SYNCHRONIZE,
                                kShareAll | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    walk_.forget(path);
    HostError error = last_error_of(HostCall::list, path);
    if (error.failure == HostFailure::file_not_found) error.failure = HostFailure::path_not_found;
    return shown(error);
  }
  // The listing reads the directory afresh; the index it leaves serves every
  // later lookup in it.
  auto listed = win32::read_host_directory(wide(path));
  if (!listed.ok()) {
    ::CloseHandle(handle);
    walk_.forget(path);
    return shown(listed.error());
  }
  if (auto known = directory_handles_.find(path); known != directory_handles_.end()) {
    ::CloseHandle(known->second);
    known->second = handle;
  } else {
    directory_handles_.emplace(path, handle);
  }
  std::vector<DirEntry> entries;
  std::vector<std::string> names;
  names.reserve(listed.value().size());
  for (const win32::HostDirectoryEntry& item : listed.value()) {
    if (!item.dos_name) continue;
    names.push_back(*item.dos_name);
    // DIR leaves out hidden and system entries, and a name that is a device
    // would read back as the device, not as this entry. The search gave the
    // attributes, the size and the time with the name: nothing more is
    // asked of the host for an entry.
    if (item.hidden || device_of(*item.dos_name) || !wanted(*item.dos_name)) continue;
    DirEntry entry;
    entry.name = *item.dos_name;
    entry.directory = item.directory;
    entry.size = item.size;
    entry.modified = item.modified;
    entries.push_back(std::move(entry));
  }
  walk_.refresh(path, std::move(names));
  return entries;
}

HostResult<FileIdentity> Win32HostFiles::replace_file(const std::string& full_path,
                                                      std::string_view content) {
  auto located = walk_.locate(full_path);
  if (!located.ok()) return shown(located.error());
  const Location& location = located.value();
  if (device_of(location.name)) {
    return HostError{HostFailure::access_denied, display(location.path), HostCause::device};
  }
  const std::wstring target = wide(location.path);
  const std::wstring directory =
      wide(location.directory) + (location.directory.back() == '\\' ? L"" : L"\\");
  std::wstring temporary;
  // Whatever goes wrong, the old file of that name must not stand in for
  // the new one: it goes, and the cache forgets it.
  auto refuse = [&](HostError error) -> HostResult<FileIdentity> {
    if (!temporary.empty()) (void)::DeleteFileW(temporary.c_str());
    if (!::DeleteFileW(target.c_str())) {
      (void)::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
      (void)::DeleteFileW(target.c_str());
    }
    walk_.removed(location);
    return shown(std::move(error));
  };

  remove_dead_temporaries(directory);
  // The old file is the program's own listing: a read-only attribute on it
  // does not keep it, as a read-only file's name can be taken on Linux. It
  // goes before anything is made; where it cannot, nothing is.
  const DWORD old = ::GetFileAttributesW(target.c_str());
  if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY) &&
      !(old & FILE_ATTRIBUTE_DIRECTORY)) {
    (void)::SetFileAttributesW(target.c_str(), old & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
  if (old != INVALID_FILE_ATTRIBUTES && !::DeleteFileW(target.c_str())) {
    return refuse(last_error_of(HostCall::create, location.path));
  }

  // A name no DOS program can hold, so no listing ever shows it. It is held
  // open with no sharing until it has its name: a later run can tell a
  // dead run's file, which it can delete, from a live run's.
  static unsigned serial = 0;
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = directory + std::wstring(kTemporaryPrefix) +
                std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++serial);
    handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && win32::last_error() != ERROR_FILE_EXISTS) break;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    HostError error = last_error_of(HostCall::create, location.path);
    temporary.clear();
    return refuse(std::move(error));
  }
  std::optional<HostError> failed;
  while (!content.empty() && !failed) {
    DWORD put = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1U << 20));
    if (!::WriteFile(handle, content.data(), size, &put, nullptr)) {
      failed = last_error_of(HostCall::create, location.path);
    } else if (put == 0) {
      failed = HostError{HostFailure::disk_full, location.path, HostCause::disk_full};
    }
    content.remove_prefix(put);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!failed && !::GetFileInformationByHandle(handle, &info)) {
    failed = last_error_of(HostCall::create, location.path);
  }
  // Named through its own handle, so that it is never unheld before it has
  // its name; renaming over the old name replaces a symbolic link there
  // instead of writing through it, and never leaves a half-written file
  // under it.
  bool named = false;
  if (!failed) {
    const std::wstring name = win32::wide_from_oem(location.name);
    std::string buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t), '\0');
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    // The name is taken in the directory it was made in.
    rename->RootDirectory = directory_handle(location.directory);
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), rename->FileName);
    named = rename->RootDirectory != nullptr &&
            ::SetFileInformationByHandle(handle, FileRenameInfo, rename,
                                         static_cast<DWORD>(buffer.size()));
  }
  if (!::CloseHandle(handle) && !failed) failed = last_error_of(HostCall::create, location.path);
  if (failed) return refuse(std::move(*failed));
  if (!named && !::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return refuse(last_error_of(HostCall::create, location.path));
  }
  walk_.added(location);
  return identity_of(info);
}

void Win32HostFiles::remove_dead_temporaries(const std::wstring& directory) {
  WIN32_FIND_DATAW found{};
  const std::wstring pattern = directory + std::wstring(kTemporaryPrefix) + L"*";
  HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // A live run's file is open with no sharing and cannot be deleted.
    if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
      (void)::DeleteFileW((directory + found.cFileName).c_str());
    }
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

HostResult<std::uint64_t> Win32HostFiles::free_bytes(char drive) {
  const auto& root = walk_.drives().root(drive);
  if (!root) return HostError{HostFailure::unknown_unit, ""};
  std::wstring directory = wide(*root);
  if (directory.back() != L'\\') directory += L'\\';
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExW(directory.c_str(), &available, nullptr, nullptr)) {
    return shown(last_error_of(HostCall::list, *root));
  }
  return static_cast<std::uint64_t>(available.QuadPart);
}

}  // namespace zandrel
