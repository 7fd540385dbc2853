#include "platform/win32/win32_file_system.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <array>
#include <utility>

#include "base/ascii.h"
#include "platform/win32/win32_directory_reader.h"
#include "platform/win32/win32_host_failure.h"
#include "platform/win32/win32_text.h"

namespace zandrel {

namespace {

std::wstring wide(const std::string& host_path) { return win32::wide_from_utf8(host_path); }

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
HostError last_error_of(HostCall call) {
  const std::uint32_t code = win32::last_error();
  return HostError{win32::failure_from_code(code, call), "", win32::cause_from_code(code)};
}

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

EntryFacts facts_of(DWORD attributes, std::uint64_t size, std::int64_t modified) {
  EntryFacts facts;
  facts.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryKind::symbolic_link
               : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? EntryKind::directory
                                                           : EntryKind::regular;
  facts.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  facts.hidden = (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
  facts.size = size;
  facts.modified = modified;
  return facts;
}

std::uint64_t join_halves(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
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

Win32FileSystem::Win32FileSystem(std::optional<std::string> working)
    : working_(std::move(working)) {}

Win32FileSystem::~Win32FileSystem() {
  while (!entries_.empty()) (void)close(entries_.begin()->first);
  for (const auto& [handle, directory] : directories_) ::CloseHandle(directory.handle);
}

HostResult<DirectoryHandle> Win32FileSystem::keep_directory(const std::string& path,
                                                            bool shares_deletion) {
  HANDLE handle = ::CreateFileW(wide(path).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                                kShareAll | (shares_deletion ? FILE_SHARE_DELETE : 0), nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    HostError error = last_error_of(HostCall::list);
    if (error.failure == HostFailure::file_not_found) error.failure = HostFailure::path_not_found;
    return error;
  }
  const DirectoryHandle kept = next_handle_++;
  directories_.emplace(kept, Directory{handle, path});
  return kept;
}

// Windows lets no directory be renamed or removed while a handle that does
// not share deletion is open on it: held from the start, the working
// directory stays where CONFIG.DOG and DIRFILE are looked for.
HostResult<DirectoryHandle> Win32FileSystem::open_working_directory() {
  if (!working_) return HostError{HostFailure::path_not_found, ""};
  return keep_directory(*working_, false);
}

HostResult<DirectoryHandle> Win32FileSystem::open_directory(const std::string& path) {
  return keep_directory(path, true);
}

void Win32FileSystem::close_directory(DirectoryHandle directory) {
  auto at = directories_.find(directory);
  if (at == directories_.end()) return;
  ::CloseHandle(at->second.handle);
  directories_.erase(at);
}

bool Win32FileSystem::removed(DirectoryHandle directory) {
  const Directory& held = directories_.at(directory);
  FILE_STANDARD_INFO standard{};
  if (::GetFileInformationByHandleEx(held.handle, FileStandardInfo, &standard, sizeof standard) &&
      standard.DeletePending) {
    return true;
  }
  return ::GetFileAttributesW(wide(held.path).c_str()) == INVALID_FILE_ATTRIBUTES;
}

HostResult<std::vector<NamedEntry>> Win32FileSystem::read_directory(DirectoryHandle directory,
                                                                    const NameFilter& wanted,
                                                                    Facts facts) {
  auto listed = win32::read_host_directory(wide(directories_.at(directory).path));
  if (!listed.ok()) return listed.error();
  std::vector<NamedEntry> entries;
  entries.reserve(listed.value().size());
  for (const win32::HostDirectoryEntry& item : listed.value()) {
    // A name the code page cannot spell exactly is out of the DOS side's
    // reach.
    if (!item.dos_name) continue;
    if (!wanted(*item.dos_name)) continue;
    NamedEntry entry{*item.dos_name, std::nullopt};
    // The search gave the attributes, the size and the time with the name:
    // nothing more is asked of the host for an entry.
    if (facts == Facts::yes) entry.facts = facts_of(item.attributes, item.size, item.modified);
    entries.push_back(std::move(entry));
  }
  return entries;
}

HostResult<EntryFacts> Win32FileSystem::describe(DirectoryHandle directory,
                                                 const std::string& name) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(wide(join(directories_.at(directory).path, name)).c_str(),
                              GetFileExInfoStandard, &data)) {
    HostError error = last_error_of(HostCall::open);
    if (win32::last_error() == ERROR_DIRECTORY) error.failure = HostFailure::path_not_found;
    return error;
  }
  return facts_of(data.dwFileAttributes, join_halves(data.nFileSizeHigh, data.nFileSizeLow),
                  win32::epoch_seconds(join_halves(data.ftLastWriteTime.dwHighDateTime,
                                                   data.ftLastWriteTime.dwLowDateTime)));
}

HostHandle Win32FileSystem::keep(Entry entry) {
  const HostHandle handle = next_handle_++;
  entries_.emplace(handle, std::move(entry));
  return handle;
}

HostResult<HostHandle> Win32FileSystem::open_device(const std::string& name, Access access) {
  std::wstring device = *device_of(name);
  // The console is two devices on Windows, one for each direction.
  if (device == L"CON") device = access == Access::read ? L"CONIN$" : L"CONOUT$";
  HANDLE handle = ::CreateFileW(device.c_str(), desired_access(access), kShareAll, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error_of(HostCall::open);
  return keep(Entry{handle, {}, false, std::nullopt});
}

HostResult<HostHandle> Win32FileSystem::open(DirectoryHandle directory, const std::string& name,
                                             Access access, Links links, Blocking) {
  if (device_of(name)) return open_device(name, access);
  const Directory& held = directories_.at(directory);
  const std::string path = join(held.path, name);
  // A link not followed is opened as itself, to be seen for what it is.
  HANDLE handle = open_in_directory(held.handle, win32::wide_from_oem(name), desired_access(access),
                                    links == Links::not_followed);
  if (handle == INVALID_HANDLE_VALUE) {
    HostError error = last_error_of(HostCall::open);
    if (error.failure == HostFailure::access_denied) {
      error.cause = refusal_cause(wide(path), access, error.cause);
    } else if (error.failure == HostFailure::sharing_violation) {
      error.cause = share_mode_cause(wide(path), access);
    }
    return error;
  }
  return keep(Entry{handle, path, false, std::nullopt});
}

HostResult<HostHandle> Win32FileSystem::look_at(DirectoryHandle directory, const std::string& name,
                                                Links links) {
  if (device_of(name)) return open_device(name, Access::read);
  const Directory& held = directories_.at(directory);
  // Attributes only: no share mode of another program stands in the way,
  // and nothing of the file is opened.
  HANDLE handle = open_in_directory(held.handle, win32::wide_from_oem(name), 0,
                                    links == Links::not_followed);
  if (handle == INVALID_HANDLE_VALUE) return last_error_of(HostCall::open);
  return keep(Entry{handle, join(held.path, name), false, std::nullopt});
}

HostResult<EntryFacts> Win32FileSystem::describe(HostHandle handle) {
  const Entry& entry = entries_.at(handle);
  const DWORD type = ::GetFileType(entry.handle);
  if (type != FILE_TYPE_DISK) {
    EntryFacts facts;
    facts.kind = type == FILE_TYPE_CHAR ? EntryKind::character_device : EntryKind::other;
    return facts;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(entry.handle, &info)) return last_error_of(HostCall::read);
  EntryFacts facts =
      facts_of(info.dwFileAttributes, join_halves(info.nFileSizeHigh, info.nFileSizeLow),
               win32::epoch_seconds(join_halves(info.ftLastWriteTime.dwHighDateTime,
                                                info.ftLastWriteTime.dwLowDateTime)));
  facts.identity = identity_of(info);
  return facts;
}

// The access Windows grants is found at the open; nothing is told before.
HostResult<Done> Win32FileSystem::may_open(HostHandle, Access) { return Done{}; }

HostResult<Done> Win32FileSystem::lock(HostHandle handle, LockKind kind) {
  Entry& entry = entries_.at(handle);
  // Never waits: a lock held by another program is a sharing failure at
  // once, as DOS gives it.
  OVERLAPPED whole = at_offset(0);
  const DWORD mode =
      LOCKFILE_FAIL_IMMEDIATELY | (kind == LockKind::exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (!::LockFileEx(entry.handle, mode, 0, kWholeFile, kWholeFile, &whole)) {
    HostError error = last_error_of(HostCall::open);
    if (error.failure == HostFailure::sharing_violation) {
      error.cause = kind == LockKind::exclusive && conflicting_lock_is_shared(entry.handle)
                        ? HostCause::locked_shared
                        : HostCause::locked_exclusive;
    }
    return error;
  }
  entry.locked = true;
  return Done{};
}

std::optional<LockKind> Win32FileSystem::others_lock(HostHandle handle) {
  const Entry& entry = entries_.at(handle);
  if (entry.path.empty()) return std::nullopt;
  // Opened for reading only, every sharing allowed and no lock taken: a
  // program that lets nobody read the file refuses it, and one that has
  // locked it exclusively refuses a read of what it locks.
  HANDLE reading = ::CreateFileW(wide(entry.path).c_str(), GENERIC_READ,
                                 kShareAll | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (reading == INVALID_HANDLE_VALUE) {
    return win32::last_error() == ERROR_SHARING_VIOLATION ? std::optional(LockKind::exclusive)
                                                          : std::nullopt;
  }
  char first = 0;
  DWORD got = 0;
  OVERLAPPED start = at_offset(0);
  const bool refused =
      !::ReadFile(reading, &first, 1, &got, &start) && win32::last_error() == ERROR_LOCK_VIOLATION;
  ::CloseHandle(reading);
  // A deny-write hold or a shared lock lets a reader through: Windows does
  // not tell of them without a write or a lock.
  return refused ? std::optional(LockKind::exclusive) : std::nullopt;
}

HostResult<std::size_t> Win32FileSystem::read(HostHandle handle, std::span<char> buffer) {
  const Entry& entry = entries_.at(handle);
  DWORD got = 0;
  const DWORD size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), MAXDWORD));
  if (!::ReadFile(entry.handle, buffer.data(), size, &got, nullptr)) {
    // The writer of a pipe has gone: that is the end of the data.
    if (win32::last_error() == ERROR_BROKEN_PIPE) return std::size_t{0};
    return last_error_of(HostCall::read);
  }
  return static_cast<std::size_t>(got);
}

HostResult<std::size_t> Win32FileSystem::write_at(HostHandle handle, std::uint64_t offset,
                                                  std::string_view bytes) {
  const Entry& entry = entries_.at(handle);
  const bool disk = ::GetFileType(entry.handle) == FILE_TYPE_DISK;
  DWORD put = 0;
  const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MAXDWORD));
  OVERLAPPED where = at_offset(offset);
  if (!::WriteFile(entry.handle, bytes.data(), size, &put, disk ? &where : nullptr)) {
    return last_error_of(HostCall::write);
  }
  return static_cast<std::size_t>(put);
}

HostResult<Done> Win32FileSystem::set_raw_mode(HostHandle handle) {
  Entry& entry = entries_.at(handle);
  DWORD mode = 0;
  // Only the console has a cooked mode to leave; other devices pass bytes
  // unchanged already.
  if (entry.saved_console_mode || !::GetConsoleMode(entry.handle, &mode)) return Done{};
  const DWORD raw = mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                               ENABLE_PROCESSED_INPUT);
  if (!::SetConsoleMode(entry.handle, raw)) return HostError{HostFailure::hardware_fault, ""};
  entry.saved_console_mode = mode;
  return Done{};
}

HostResult<Done> Win32FileSystem::close(HostHandle handle) {
  auto at = entries_.find(handle);
  if (at == entries_.end()) return Done{};
  const Entry entry = at->second;
  entries_.erase(at);
  if (entry.saved_console_mode) (void)::SetConsoleMode(entry.handle, *entry.saved_console_mode);
  // Released at once, not whenever the system gets round to it after the
  // close: the next program may want the file straight away.
  if (entry.locked) {
    OVERLAPPED whole = at_offset(0);
    (void)::UnlockFileEx(entry.handle, 0, kWholeFile, kWholeFile, &whole);
  }
  if (!::CloseHandle(entry.handle)) return last_error_of(HostCall::close);
  return Done{};
}

HostResult<Done> Win32FileSystem::remove(DirectoryHandle directory, const std::string& name,
                                         const std::optional<FileIdentity>& only) {
  const std::wstring path = wide(join(directories_.at(directory).path, name));
  if (!only) {
    if (!::DeleteFileW(path.c_str())) return last_error_of(HostCall::remove);
    return Done{};
  }
  // The file is opened, known to be that very one, and removed through the
  // same handle: nothing put under its name meanwhile can be the one that
  // goes.
  HANDLE handle = ::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                kShareAll | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error_of(HostCall::remove);
  BY_HANDLE_FILE_INFORMATION info{};
  std::optional<HostError> failed;
  if (!::GetFileInformationByHandle(handle, &info)) {
    failed = last_error_of(HostCall::remove);
  } else if (!(identity_of(info) == *only)) {
    failed = HostError{HostFailure::file_not_found, "", HostCause::replaced};
  } else {
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    if (!::SetFileInformationByHandle(handle, FileDispositionInfo, &gone, sizeof gone)) {
      failed = last_error_of(HostCall::remove);
    }
  }
  ::CloseHandle(handle);
  if (failed) return *failed;
  return Done{};
}

HostResult<FileIdentity> Win32FileSystem::write_whole(DirectoryHandle directory,
                                                      const std::string& name,
                                                      std::string_view content) {
  const Directory& held = directories_.at(directory);
  const std::wstring target = wide(join(held.path, name));
  const std::wstring folder = wide(held.path) + (held.path.back() == '\\' ? L"" : L"\\");
  remove_dead_temporaries(folder);
  // The old file is the program's own listing: a read-only attribute on it
  // does not keep it, as a read-only file's name can be taken on Linux. It
  // goes before anything is made; where it cannot, nothing is.
  const DWORD old = ::GetFileAttributesW(target.c_str());
  if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY) &&
      !(old & FILE_ATTRIBUTE_DIRECTORY)) {
    (void)::SetFileAttributesW(target.c_str(), old & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
  if (old != INVALID_FILE_ATTRIBUTES && !::DeleteFileW(target.c_str())) {
    return last_error_of(HostCall::create);
  }

  // A name no DOS program can hold, so no listing ever shows it. It is held
  // open with no sharing until it has its name: a later run can tell a
  // dead run's file, which it can delete, from a live run's.
  static unsigned serial = 0;
  std::wstring temporary;
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = folder + std::wstring(kTemporaryPrefix) +
                std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++serial);
    handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && win32::last_error() != ERROR_FILE_EXISTS) break;
  }
  if (handle == INVALID_HANDLE_VALUE) return last_error_of(HostCall::create);
  std::optional<HostError> failed;
  while (!content.empty() && !failed) {
    DWORD put = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1U << 20));
    if (!::WriteFile(handle, content.data(), size, &put, nullptr)) {
      failed = last_error_of(HostCall::create);
    } else if (put == 0) {
      failed = HostError{HostFailure::disk_full, "", HostCause::disk_full};
    }
    content.remove_prefix(put);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!failed && !::GetFileInformationByHandle(handle, &info)) {
    failed = last_error_of(HostCall::create);
  }
  // Named through its own handle, so that it is never unheld before it has
  // its name; renaming over the old name replaces a symbolic link there
  // instead of writing through it, and never leaves a half-written file
  // under it.
  bool named = false;
  if (!failed) {
    const std::wstring leaf = win32::wide_from_oem(name);
    std::string buffer(sizeof(FILE_RENAME_INFO) + leaf.size() * sizeof(wchar_t), '\0');
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    // The name is taken in the directory it was made in.
    rename->RootDirectory = held.handle;
    rename->FileNameLength = static_cast<DWORD>(leaf.size() * sizeof(wchar_t));
    std::copy(leaf.begin(), leaf.end(), rename->FileName);
    named = ::SetFileInformationByHandle(handle, FileRenameInfo, rename,
                                         static_cast<DWORD>(buffer.size()));
  }
  if (!::CloseHandle(handle) && !failed) failed = last_error_of(HostCall::create);
  if (!failed && !named && !::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    failed = last_error_of(HostCall::create);
  }
  if (failed) {
    if (!named) (void)::DeleteFileW(temporary.c_str());
    return *failed;
  }
  return identity_of(info);
}

void Win32FileSystem::remove_dead_temporaries(const std::wstring& directory) {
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

HostResult<std::uint64_t> Win32FileSystem::free_bytes(const std::string& root) {
  std::wstring directory = wide(root);
  if (directory.back() != L'\\') directory += L'\\';
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExW(directory.c_str(), &available, nullptr, nullptr)) {
    return last_error_of(HostCall::list);
  }
  return static_cast<std::uint64_t>(available.QuadPart);
}

std::string Win32FileSystem::join(const std::string& directory, const std::string& name) const {
  const std::string host_name = win32::utf8_from_wide(win32::wide_from_oem(name));
  if (!directory.empty() && directory.back() == '\\') return directory + host_name;
  return directory + "\\" + host_name;
}

// A host path as the user knows it: without the long-path prefix, in the
// code page the console shows.
std::string Win32FileSystem::shown(const std::string& host_path) const {
  std::wstring path = wide(host_path);
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    path = L"\\\\" + path.substr(8);
  } else if (path.rfind(L"\\\\?\\", 0) == 0) {
    path = path.substr(4);
  }
  return win32::oem_for_display(path);
}

bool Win32FileSystem::is_device_name(const std::string& name) const {
  return device_of(name).has_value();
}

}  // namespace zandrel
