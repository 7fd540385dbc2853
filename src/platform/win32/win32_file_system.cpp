#include "platform/win32/win32_file_system.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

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

EntryFacts facts_of(DWORD attributes, std::uint64_t size, std::int64_t modified);

// What the entry open on `handle` is, asked of the handle alone: a file
// opened through a directory renamed since is known by it as well as any.
HostResult<EntryFacts> facts_of_handle(HANDLE handle) {
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  FILE_ID_INFO id{};
  if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      !::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) {
    return last_error_of(HostCall::read);
  }
  EntryFacts facts = facts_of(basic.FileAttributes, static_cast<std::uint64_t>(standard.EndOfFile.QuadPart),
                              win32::epoch_seconds(static_cast<std::uint64_t>(basic.LastWriteTime.QuadPart)));
  if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, id.FileId.Identifier, sizeof low);
    std::memcpy(&high, id.FileId.Identifier + sizeof low, sizeof high);
    facts.identity = FileIdentity{id.VolumeSerialNumber, low ^ high};
    return facts;
  }
  // A file system that keeps no 128-bit identities.
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return last_error_of(HostCall::read);
  facts.identity = identity_of(info);
  return facts;
}

// The full path of the entry open on `handle`, as the system names the
// open file: long names, not the short ones it may have been opened by.
std::optional<std::wstring> name_on_handle(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), flags);
  if (length >= path.size()) {
    path.resize(length + 1);
    length = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), flags);
  }
  if (length == 0 || length >= path.size()) return std::nullopt;
  path.resize(length);
  return path;
}

bool same_name(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Whether the file open on `handle`, opened as `name` in `directory`, is
// by the system's own account another entry: a short name leads to the
// long name it belongs to, and under wine a Unix symbolic link, which shows
// as a plain file, to its target, elsewhere or under another name. Where
// the system names neither, nothing tells otherwise.
bool opened_by_another_name(HANDLE handle, HANDLE directory, const std::wstring& name) {
  const auto file = name_on_handle(handle);
  const auto folder = name_on_handle(directory);
  if (!file || !folder) return false;
  std::wstring expected = *folder;
  if (expected.empty() || expected.back() != L'\\') expected += L'\\';
  expected += name;
  return !same_name(*file, expected);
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

OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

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
HANDLE open_in_directory(HANDLE directory, const std::wstring& name, DWORD access, DWORD share,
                         ULONG disposition, ULONG options) {
  UNICODE_STRING object_name{};
  object_name.Buffer = const_cast<PWSTR>(name.c_str());
  object_name.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  object_name.MaximumLength = object_name.Length;
  OBJECT_ATTRIBUTES attributes{};
  InitializeObjectAttributes(&attributes, &object_name, OBJ_CASE_INSENSITIVE, directory, nullptr);
  IO_STATUS_BLOCK status_block{};
  HANDLE handle = nullptr;
  const NTSTATUS status =
      ::NtCreateFile(&handle, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes,
                     &status_block, nullptr, FILE_ATTRIBUTE_NORMAL, share, disposition,
                     options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (status < 0) {
    win32::set_last_error(::RtlNtStatusToDosError(status));
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

// An existing entry, opened as itself when `as_itself` (a reparse point is
// not followed).
HANDLE open_existing(HANDLE directory, const std::wstring& name, DWORD access, bool as_itself) {
  return open_in_directory(directory, name, access, kShareAll, FILE_OPEN,
                           as_itself ? FILE_OPEN_REPARSE_POINT : 0);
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

// Opens the file `name` in the directory held by `directory` for its
// removal, as itself. Shared with nobody: a file another program holds open
// in any way is in use, also when that program lets it be deleted, which
// would leave the name taken until it lets go and then take its file away
// from it. A directory is no file to remove. A name that leads to a file of
// another name is not that file's to remove: under wine a Unix symbolic
// link shows as a plain file, and its removal would remove its target.
HostResult<HANDLE> open_for_removal(HANDLE directory, const std::wstring& name) {
  HANDLE handle = open_in_directory(directory, name, DELETE, 0, FILE_OPEN,
                                    FILE_OPEN_REPARSE_POINT | FILE_NON_DIRECTORY_FILE);
  if (handle == INVALID_HANDLE_VALUE) return last_error_of(HostCall::remove);
  if (opened_by_another_name(handle, directory, name)) {
    ::CloseHandle(handle);
    return HostError{HostFailure::access_denied, "", HostCause::symbolic_link};
  }
  return handle;
}

// Removes the entry open on `handle`, which was opened with DELETE access.
HostResult<Done> dispose(HANDLE handle) {
  FILE_DISPOSITION_INFO gone{};
  gone.DeleteFile = TRUE;
  if (!::SetFileInformationByHandle(handle, FileDispositionInfo, &gone, sizeof gone)) {
    return last_error_of(HostCall::remove);
  }
  return Done{};
}

// What an open for reading of the file `name` in `directory` meets, and
// the lock another program holds on it, as far as Windows tells them
// without a lock of the program's own: opened for reading only, every
// sharing allowed and no lock taken, a program that lets nobody read the
// file refuses the open, and one that has locked it exclusively refuses a
// read of what it locks. `facts` gets both.
HostResult<Done> tell_reading_on(HANDLE directory, const std::wstring& name, EntryFacts& facts) {
  HANDLE reading = open_in_directory(directory, name, GENERIC_READ, kShareAll | FILE_SHARE_DELETE,
                                     FILE_OPEN, FILE_OPEN_REPARSE_POINT);
  if (reading == INVALID_HANDLE_VALUE) {
    if (win32::last_error() != ERROR_SHARING_VIOLATION) return last_error_of(HostCall::open);
    // Another program's share mode refused the open: that is the answer
    // for reading, and with nothing read no lock can be told.
    const HostError refused = last_error_of(HostCall::open);
    facts.reading = OpenAnswer{false, refused.failure, refused.cause};
    facts.locks_untold = refused.cause;
    return Done{};
  }
  // Every byte of it is read: an exclusive lock on any part refuses the
  // whole-file lock a run takes, a lock on the one byte it writes as well
  // as one on its first.
  FILE_STANDARD_INFO standard{};
  std::uint64_t size = 1;
  if (::GetFileInformationByHandleEx(reading, FileStandardInfo, &standard, sizeof standard)) {
    size = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(standard.EndOfFile.QuadPart));
  }
  std::vector<char> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(size, 64 * 1024)));
  bool refused = false;
  for (std::uint64_t at = 0; at < size && !refused;) {
    DWORD got = 0;
    OVERLAPPED where = at_offset(at);
    const auto want = static_cast<DWORD>(std::min<std::uint64_t>(chunk.size(), size - at));
    if (!::ReadFile(reading, chunk.data(), want, &got, &where)) {
      refused = win32::last_error() == ERROR_LOCK_VIOLATION;
      break;
    }
    if (got == 0) break;
    at += got;
  }
  ::CloseHandle(reading);
  // A deny-write hold or a shared lock lets a reader through, a lock
  // beyond the file's end is on no byte a reader reaches, and wine lets a
  // reader through any lock: none of them is told without a write or a lock.
  facts.others_lock = OthersLock{refused ? std::optional(LockKind::exclusive) : std::nullopt, false};
  return Done{};
}

// The host name `name` (UTF-8) in the host directory `directory`.
std::string joined(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '\\') return directory + name;
  return directory + "\\" + name;
}

std::string join_path(const std::string& directory, const std::string& name) {
  return joined(directory, win32::utf8_from_wide(win32::wide_from_oem(name)));
}

// Opens the device `name` stands for, named so in the directory at
// `folder`; the console is two devices on Windows, one for each direction.
HostResult<std::unique_ptr<HostFile>> open_device(const std::string& name, Access access,
                                                  Win32Opened opened,
                                                  const std::shared_ptr<const std::string>& folder) {
  std::wstring device = *device_of(name);
  if (device == L"CON") device = access == Access::read ? L"CONIN$" : L"CONOUT$";
  HANDLE handle = ::CreateFileW(device.c_str(), desired_access(access), kShareAll, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error_of(HostCall::open);
  return std::unique_ptr<HostFile>(
      std::make_unique<Win32File>(handle, nullptr, win32::wide_from_oem(name), opened, folder));
}

}  // namespace

namespace win32 {

HeldHandle::~HeldHandle() {
  if (handle_ != nullptr) ::CloseHandle(handle_);
}

}  // namespace win32

// ---- Win32File ----

Win32File::Win32File(void* handle, std::shared_ptr<win32::HeldHandle> directory, std::wstring name,
                     Win32Opened opened, std::shared_ptr<const std::string> folder)
    : handle_(handle),
      directory_(std::move(directory)),
      name_(std::move(name)),
      opened_(opened),
      folder_(std::move(folder)) {}

Win32File::~Win32File() { (void)release(); }

HostError Win32File::named(HostError error) const {
  error.host_path = joined(*folder_, win32::utf8_from_wide(name_));
  return error;
}

HostResult<EntryFacts> Win32File::describe() {
  const DWORD type = ::GetFileType(handle_);
  if (type != FILE_TYPE_DISK) {
    EntryFacts facts;
    facts.kind = type == FILE_TYPE_CHAR ? EntryKind::character_device : EntryKind::other;
    // A device holds no lock of another program's.
    if (opened_ == Win32Opened::to_look) facts.others_lock = OthersLock{};
    return facts;
  }
  auto facts = facts_of_handle(handle_);
  if (!facts.ok()) return named(facts.error());
  if (directory_ == nullptr) return facts;
  facts.value().named_otherwise = opened_by_another_name(handle_, directory_->get(), name_);
  // Windows tells the access it grants only at an open: of a regular
  // file, an open for reading tells what a reader meets, another program's
  // share mode or lock; `writing` stays allowed.
  if (opened_ == Win32Opened::to_look && facts.value().kind == EntryKind::regular) {
    auto told = tell_reading_on(directory_->get(), name_, facts.value());
    if (!told.ok()) return named(told.error());
  }
  return facts;
}

HostResult<Done> Win32File::lock(LockKind kind) {
  // Never waits: a lock held by another program is a sharing failure at
  // once, as DOS gives it.
  OVERLAPPED whole = at_offset(0);
  const DWORD mode =
      LOCKFILE_FAIL_IMMEDIATELY | (kind == LockKind::exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (!::LockFileEx(handle_, mode, 0, kWholeFile, kWholeFile, &whole)) {
    HostError error = named(last_error_of(HostCall::open));
    // What the system told of the lock in the way: only an exclusive lock
    // refuses a shared one, and an exclusive one refused where a shared one
    // is then granted met a shared lock.
    if (error.failure == HostFailure::sharing_violation) {
      error.lock_in_the_way = kind == LockKind::exclusive && conflicting_lock_is_shared(handle_)
                                  ? LockKind::shared
                                  : LockKind::exclusive;
    }
    return error;
  }
  locked_ = true;
  return Done{};
}

HostResult<std::size_t> Win32File::read(std::optional<std::uint64_t> offset, std::span<char> buffer) {
  DWORD got = 0;
  const DWORD size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), MAXDWORD));
  OVERLAPPED where = at_offset(offset.value_or(0));
  if (!::ReadFile(handle_, buffer.data(), size, &got, offset ? &where : nullptr)) {
    const std::uint32_t code = win32::last_error();
    // The writer of a pipe has gone, or a read starts at the end: that is
    // the end of the data.
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return std::size_t{0};
    return named(last_error_of(HostCall::read));
  }
  return static_cast<std::size_t>(got);
}

HostResult<std::size_t> Win32File::write_at(std::uint64_t offset, std::string_view bytes) {
  const bool disk = ::GetFileType(handle_) == FILE_TYPE_DISK;
  DWORD put = 0;
  const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MAXDWORD));
  OVERLAPPED where = at_offset(offset);
  if (!::WriteFile(handle_, bytes.data(), size, &put, disk ? &where : nullptr)) {
    return named(last_error_of(HostCall::write));
  }
  return static_cast<std::size_t>(put);
}

HostResult<Done> Win32File::set_raw_mode() {
  DWORD mode = 0;
  // Only the console has a cooked mode to leave; other devices pass bytes
  // unchanged already.
  if (saved_console_mode_ || !::GetConsoleMode(handle_, &mode)) return Done{};
  const DWORD raw = mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                               ENABLE_PROCESSED_INPUT);
  if (!::SetConsoleMode(handle_, raw)) return named(last_error_of(HostCall::read));
  saved_console_mode_ = mode;
  return Done{};
}

HostResult<Done> Win32File::close() { return release(); }

HostResult<Done> Win32File::release() {
  if (handle_ == nullptr) return Done{};
  HANDLE handle = std::exchange(handle_, nullptr);
  if (saved_console_mode_) (void)::SetConsoleMode(handle, *saved_console_mode_);
  // Released at once, not whenever the system gets round to it after the
  // close: the next program may want the file straight away.
  if (locked_) {
    OVERLAPPED whole = at_offset(0);
    (void)::UnlockFileEx(handle, 0, kWholeFile, kWholeFile, &whole);
  }
  if (!::CloseHandle(handle)) return named(last_error_of(HostCall::close));
  return Done{};
}

// ---- Win32Directory ----

Win32Directory::Win32Directory(void* handle, std::string path)
    : held_(std::make_shared<win32::HeldHandle>(handle)),
      path_(std::make_shared<const std::string>(std::move(path))) {}

HostError Win32Directory::here(HostError error) const {
  error.host_path = *path_;
  return error;
}

HostError Win32Directory::at(const std::string& name, HostError error) const {
  error.host_path = join_path(*path_, name);
  return error;
}

HostResult<std::unique_ptr<HostDirectory>> Win32Directory::open_directory(const std::string& name) {
  HANDLE handle = open_in_directory(held_->get(), win32::wide_from_oem(name),
                                    FILE_LIST_DIRECTORY | FILE_TRAVERSE, kShareAll | FILE_SHARE_DELETE,
                                    FILE_OPEN, FILE_DIRECTORY_FILE);
  if (handle == INVALID_HANDLE_VALUE) {
    const std::uint32_t code = win32::last_error();
    HostError error = last_error_of(HostCall::list);
    // A file where a directory should be: what Windows answers for it
    // depends on how the name was reached.
    if (code == ERROR_DIRECTORY || code == ERROR_INVALID_NAME) {
      error = HostError{HostFailure::path_not_found, "", HostCause::not_a_directory};
    }
    return at(name, std::move(error));
  }
  return std::unique_ptr<HostDirectory>(
      std::make_unique<Win32Directory>(handle, join_path(*path_, name)));
}

HostResult<EntryFacts> Win32Directory::describe() {
  auto facts = facts_of_handle(held_->get());
  if (!facts.ok()) return here(facts.error());
  return facts;
}

HostResult<bool> Win32Directory::removed() {
  FILE_STANDARD_INFO standard{};
  if (!::GetFileInformationByHandleEx(held_->get(), FileStandardInfo, &standard, sizeof standard)) {
    return here(last_error_of(HostCall::list));
  }
  return standard.DeletePending != FALSE;
}

// Windows tells whether names may be made in a directory only when one is.
HostResult<Done> Win32Directory::may_change(const std::string&) { return Done{}; }

HostResult<Room> Win32Directory::room() {
  FILE_FS_FULL_SIZE_INFORMATION size{};
  IO_STATUS_BLOCK status_block{};
  const NTSTATUS status = ::NtQueryVolumeInformationFile(held_->get(), &status_block, &size,
                                                         sizeof size, FileFsFullSizeInformation);
  if (status < 0) {
    win32::set_last_error(::RtlNtStatusToDosError(status));
    return here(last_error_of(HostCall::list));
  }
  return Room{static_cast<std::uint64_t>(size.CallerAvailableAllocationUnits.QuadPart),
              static_cast<std::uint64_t>(size.SectorsPerAllocationUnit) * size.BytesPerSector,
              std::nullopt};
}

HostResult<Done> Win32Directory::read_each(const NameFilter& wanted, Facts facts,
                                           const EntryTake& take) {
  auto listed = win32::read_directory_handle(held_->get());
  if (!listed.ok()) return here(listed.error());
  // The entries are on the directory's volume; a reading gives each one's
  // number there, which an open of it later shows again. A volume the
  // host will not name is none.
  std::uint64_t volume = 0;
  if (facts == Facts::yes) {
    if (auto own = facts_of_handle(held_->get()); own.ok()) volume = own.value().identity.volume;
  }
  for (const win32::IdBothDirInfo& item : listed.value()) {
    // A name the code page cannot spell exactly is out of the DOS side's
    // reach; it comes with '?' where it cannot be spelt, which no DOS name
    // holds, so that it is seen and left out.
    const std::string name = win32::oem_or_marked(item.name);
    if (!wanted(name)) continue;
    if (facts == Facts::no) {
      take(name, nullptr);
      continue;
    }
    // The reading gave the attributes, the size and the time with the name:
    // nothing more is asked of the host for an entry.
    EntryFacts told = facts_of(item.attributes, item.size, item.modified);
    told.identity = FileIdentity{volume, item.file_id};
    take(name, &told);
  }
  return Done{};
}

HostResult<EntryFacts> Win32Directory::describe(const std::string& name) {
  HANDLE looked = open_existing(held_->get(), win32::wide_from_oem(name), 0, true);
  if (looked == INVALID_HANDLE_VALUE) return at(name, last_error_of(HostCall::open));
  auto facts = facts_of_handle(looked);
  ::CloseHandle(looked);
  if (!facts.ok()) return at(name, facts.error());
  return facts;
}

HostResult<std::string> Win32Directory::link_target(const std::string& name) {
  // A reparse point is refused where the rules meet it; what it leads to is
  // not read.
  return at(name, HostError{HostFailure::not_supported, ""});
}

HostResult<std::unique_ptr<HostFile>> Win32Directory::open(const std::string& name, Access access,
                                                           Links links, Blocking) {
  if (device_of(name)) {
    auto device = open_device(name, access, Win32Opened::to_use, path_);
    if (!device.ok()) return at(name, device.error());
    return device;
  }
  std::wstring leaf = win32::wide_from_oem(name);
  // A link not followed is opened as itself, to be seen for what it is.
  HANDLE handle = open_existing(held_->get(), leaf, desired_access(access), links == Links::not_followed);
  if (handle == INVALID_HANDLE_VALUE) return at(name, last_error_of(HostCall::open));
  return std::unique_ptr<HostFile>(
      std::make_unique<Win32File>(handle, held_, std::move(leaf), Win32Opened::to_use, path_));
}

HostResult<std::unique_ptr<HostFile>> Win32Directory::look_at(const std::string& name, Links links) {
  if (device_of(name)) {
    auto device = open_device(name, Access::read, Win32Opened::to_look, path_);
    if (!device.ok()) return at(name, device.error());
    return device;
  }
  std::wstring leaf = win32::wide_from_oem(name);
  // Attributes only: no share mode of another program stands in the way,
  // and nothing of the file is opened.
  HANDLE handle = open_existing(held_->get(), leaf, 0, links == Links::not_followed);
  if (handle == INVALID_HANDLE_VALUE) return at(name, last_error_of(HostCall::open));
  return std::unique_ptr<HostFile>(
      std::make_unique<Win32File>(handle, held_, std::move(leaf), Win32Opened::to_look, path_));
}

HostResult<Done> Win32Directory::remove(const std::string& name) {
  auto opened = open_for_removal(held_->get(), win32::wide_from_oem(name));
  if (!opened.ok()) return at(name, opened.error());
  HANDLE handle = opened.value();
  auto gone = dispose(handle);
  ::CloseHandle(handle);
  if (!gone.ok()) return at(name, gone.error());
  return gone;
}

HostResult<Done> Win32Directory::remove(const std::string& name, HostFile& file) {
  auto& entry = static_cast<Win32File&>(file);
  // The program's own file goes through its own handle, which lets nobody
  // else remove or rename it, so its name still holds it.
  if (entry.made_here()) {
    auto gone = dispose(entry.handle());
    if (!gone.ok()) return at(name, gone.error());
    return gone;
  }
  // The entry is opened again for its removal, as remove() opens it, and
  // known to be the one looked at, and removed through that handle: nothing
  // put under its name meanwhile can be the one that goes.
  auto opened = open_for_removal(held_->get(), win32::wide_from_oem(name));
  if (!opened.ok()) return at(name, opened.error());
  HANDLE removal = opened.value();
  auto looked = facts_of_handle(entry.handle());
  auto now = facts_of_handle(removal);
  HostResult<Done> gone = Done{};
  if (!looked.ok() || !now.ok()) {
    gone = looked.ok() ? now.error() : looked.error();
  } else if (!(looked.value().identity == now.value().identity)) {
    gone = HostError{HostFailure::file_not_found, ""};
  } else {
    gone = dispose(removal);
  }
  ::CloseHandle(removal);
  if (!gone.ok()) return at(name, gone.error());
  return gone;
}

HostResult<Done> Win32Directory::set_read_only(const std::string& name, ReadOnly state) {
  // Opened for its attributes alone, shared with everyone: nothing another
  // program holds is disturbed, and the times stay as they are (zero in a
  // FILE_BASIC_INFO leaves a time unchanged).
  HANDLE handle = open_in_directory(held_->get(), win32::wide_from_oem(name),
                                    FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                    kShareAll | FILE_SHARE_DELETE, FILE_OPEN, FILE_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE) return at(name, last_error_of(HostCall::remove));
  FILE_BASIC_INFO basic{};
  HostResult<Done> done = Done{};
  if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    done = last_error_of(HostCall::remove);
  } else {
    FILE_BASIC_INFO changed{};
    changed.FileAttributes = basic.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (state == ReadOnly::set) changed.FileAttributes |= FILE_ATTRIBUTE_READONLY;
    if (changed.FileAttributes == 0) changed.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(handle, FileBasicInfo, &changed, sizeof changed)) {
      done = last_error_of(HostCall::remove);
    }
  }
  ::CloseHandle(handle);
  if (!done.ok()) return at(name, done.error());
  return done;
}

// Windows has no file without a name to make; the DOS side makes it under
// its name instead.
HostResult<std::unique_ptr<HostFile>> Win32Directory::create_unnamed(const std::string& name,
                                                                     Sharing) {
  return at(name, HostError{HostFailure::not_supported, ""});
}

HostResult<Done> Win32Directory::link(HostFile&, const std::string& name) {
  return at(name, HostError{HostFailure::not_supported, ""});
}

HostResult<std::unique_ptr<HostFile>> Win32Directory::create_new(const std::string& name,
                                                                Sharing sharing) {
  std::wstring leaf = win32::wide_from_oem(name);
  // The share mode holds other programs to the sharing asked for while the
  // handle is open.
  const DWORD share = (sharing.read ? FILE_SHARE_READ : 0) | (sharing.write ? FILE_SHARE_WRITE : 0) |
                      (sharing.remove ? FILE_SHARE_DELETE : 0);
  HANDLE handle = open_in_directory(held_->get(), leaf, GENERIC_READ | GENERIC_WRITE | DELETE,
                                    share, FILE_CREATE, FILE_NON_DIRECTORY_FILE);
  if (handle == INVALID_HANDLE_VALUE) return at(name, last_error_of(HostCall::create));
  return std::unique_ptr<HostFile>(
      std::make_unique<Win32File>(handle, held_, std::move(leaf), Win32Opened::made, path_));
}

// ---- Win32FileSystem ----

Win32FileSystem::Win32FileSystem(std::optional<std::string> working)
    : working_(std::move(working)) {}

// Windows lets no directory be renamed or removed while a handle that does
// not share deletion is open on it: held from the start, the working
// directory stays where CONFIG.DOG and DIRFILE are looked for.
HostResult<std::unique_ptr<HostDirectory>> Win32FileSystem::open_working_directory() {
  if (!working_) return HostError{HostFailure::file_not_found, ""};
  HANDLE handle = ::CreateFileW(wide(*working_).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                                kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    HostError error = last_error_of(HostCall::list);
    error.host_path = *working_;
    return error;
  }
  return std::unique_ptr<HostDirectory>(std::make_unique<Win32Directory>(handle, *working_));
}

HostResult<std::unique_ptr<HostDirectory>> Win32FileSystem::open_root(const std::string& path) {
  HANDLE handle = ::CreateFileW(wide(path).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                                kShareAll | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    HostError error = last_error_of(HostCall::list);
    error.host_path = path;
    return error;
  }
  return std::unique_ptr<HostDirectory>(std::make_unique<Win32Directory>(handle, path));
}

// Windows keeps no file size limit for a process.
HostResult<std::optional<std::uint64_t>> Win32FileSystem::file_size_limit() {
  return std::optional<std::uint64_t>{};
}

std::string Win32FileSystem::join(const std::string& directory, const std::string& name) const {
  return join_path(directory, name);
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
