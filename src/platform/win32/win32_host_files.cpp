#include "platform/win32/win32_host_files.h"

#include <windows.h>

#include <algorithm>
#include <array>

#include "platform/win32/win32_directory_reader.h"
#include "platform/win32/win32_host_failure.h"
#include "platform/win32/win32_text.h"

namespace zandrel {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::wstring join(const std::wstring& directory, const std::wstring& name) {
  if (!directory.empty() && directory.back() == L'\\') return directory + name;
  return directory + L"\\" + name;
}

std::string display(const std::wstring& path) {
  const std::wstring_view shown = path.rfind(L"\\\\?\\", 0) == 0
                                      ? std::wstring_view(path).substr(4)
                                      : std::wstring_view(path);
  return win32::oem_for_display(shown);
}

// Splits "C:\NET\17.MSG" into its drive and its non-empty components.
bool split_full_path(const std::string& full_path, char& drive,
                     std::vector<std::string>& components) {
  if (full_path.size() < 2 || full_path[1] != ':') return false;
  drive = full_path[0];
  if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
  std::string component;
  for (std::size_t i = 2; i <= full_path.size(); ++i) {
    if (i == full_path.size() || is_separator(full_path[i])) {
      if (!component.empty()) components.push_back(component);
      component.clear();
    } else {
      component += full_path[i];
    }
  }
  return true;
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
  const std::string base = upper_ascii(name.substr(0, name.find('.')));
  for (const auto& [word, host] : kDevices) {
    if (base == word) return std::wstring(host);
  }
  return std::nullopt;
}

HostError failure(HostCall call, const std::wstring& path) {
  return HostError{win32::last_failure(call), display(path)};
}

OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

// The whole file, and every byte it may grow to.
constexpr DWORD kWholeFile = MAXDWORD;

}  // namespace

Win32HostFiles::Win32HostFiles(const Win32HostSettings& settings)
    : roots_(win32_drive_roots(settings)),
      drives_(plan_win32_drives(roots_, settings.working_directory)) {}

Win32HostFiles::~Win32HostFiles() {
  while (!open_.empty()) (void)close(open_.begin()->first);
}

char Win32HostFiles::current_drive() const { return drives_.current_drive; }

std::optional<std::string> Win32HostFiles::current_directory(char drive) const {
  return drives_.directory_of(drive);
}

std::wstring Win32HostFiles::Location::path() const {
  return name.empty() ? directory : join(directory, name);
}

HostResult<Win32HostFiles::ListedDirectory*> Win32HostFiles::load(
    const std::wstring& directory) {
  auto entries = win32::read_host_directory(directory);
  if (!entries.ok()) {
    directories_.erase(directory);
    return entries.error();
  }
  ListedDirectory listed;
  std::vector<std::string> names;
  for (win32::HostDirectoryEntry& entry : entries.value()) {
    // A name the code page cannot spell exactly is out of the DOS side's
    // reach.
    if (!entry.dos_name) continue;
    names.push_back(*entry.dos_name);
    listed.host_names.emplace(*entry.dos_name, std::move(entry.name));
  }
  listed.index = DirectoryIndex(std::move(names));
  auto [at, inserted] = directories_.insert_or_assign(directory, std::move(listed));
  (void)inserted;
  return &at->second;
}

Win32HostFiles::Lookup Win32HostFiles::look_up(const std::wstring& directory,
                                              const std::string& name,
                                              std::wstring& host_name) {
  auto take = [&](ListedDirectory& listed) {
    auto hit = listed.index.find(name);
    if (!hit) return false;
    host_name = listed.host_names.at(*hit);
    return true;
  };
  auto cached = directories_.find(directory);
  if (cached != directories_.end() && take(cached->second)) return Lookup::found;
  // Not read yet, or a cached miss, which may be stale: the disk decides.
  auto loaded = load(directory);
  if (loaded.ok()) return take(*loaded.value()) ? Lookup::found : Lookup::missing;
  const DWORD directory_attributes = ::GetFileAttributesW(directory.c_str());
  if (loaded.error().failure == HostFailure::path_not_found ||
      directory_attributes == INVALID_FILE_ATTRIBUTES ||
      !(directory_attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return Lookup::no_directory;
  }
  // A directory that cannot be listed: only the exact name can be found.
  host_name = win32::wide_from_oem(name);
  const DWORD attributes = ::GetFileAttributesW(join(directory, host_name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES ? Lookup::found : Lookup::missing;
}

HostResult<Win32HostFiles::Location> Win32HostFiles::locate(const std::string& full_path) {
  char drive = 0;
  std::vector<std::string> components;
  if (!split_full_path(full_path, drive, components)) {
    return HostError{HostFailure::bad_name, ""};
  }
  if (drive < 'A' || drive > 'Z' || !roots_[static_cast<std::size_t>(drive - 'A')]) {
    return HostError{HostFailure::unknown_unit, ""};
  }
  Location location;
  location.directory = long_path(*roots_[static_cast<std::size_t>(drive - 'A')]);
  if (components.empty()) {
    location.found = true;
    return location;
  }
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    std::wstring host_name;
    if (device_of(components[i]) ||
        look_up(location.directory, components[i], host_name) != Lookup::found) {
      return HostError{HostFailure::path_not_found,
                       display(join(location.directory, win32::wide_from_oem(components[i])))};
    }
    location.directory = join(location.directory, host_name);
  }
  location.dos_name = components.back();
  if (auto device = device_of(location.dos_name)) {
    location.device = true;
    location.found = true;
    location.name = *device;
    return location;
  }
  std::wstring host_name;
  switch (look_up(location.directory, location.dos_name, host_name)) {
    case Lookup::found:
      location.name = host_name;
      location.found = true;
      break;
    case Lookup::missing:
      location.name = win32::wide_from_oem(location.dos_name);
      break;
    case Lookup::no_directory:
      return HostError{HostFailure::path_not_found,
                       display(join(location.directory,
                                    win32::wide_from_oem(location.dos_name)))};
  }
  return location;
}

HostHandle Win32HostFiles::keep(OpenFile file) {
  const HostHandle handle = next_handle_++;
  open_.emplace(handle, std::move(file));
  return handle;
}

HostResult<HostHandle> Win32HostFiles::open_device(const Location& location, Access access) {
  std::wstring device = location.name;
  // The console is two devices on Windows, one for each direction.
  if (device == L"CON") device = access == Access::read ? L"CONIN$" : L"CONOUT$";
  const DWORD wanted = access == Access::read    ? GENERIC_READ
                       : access == Access::write ? GENERIC_WRITE
                                                 : GENERIC_READ | GENERIC_WRITE;
  HANDLE handle = ::CreateFileW(device.c_str(), wanted, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failure(HostCall::open, location.name);
  OpenFile file;
  file.handle = handle;
  file.access = access;
  file.host_path = display(location.name);
  return keep(std::move(file));
}

HostResult<HostHandle> Win32HostFiles::open(const std::string& full_path, Access access,
                                            OpenKind kind) {
  auto located = locate(full_path);
  if (!located.ok()) return located.error();
  const Location& location = located.value();
  const std::wstring path = location.path();
  if (location.device) {
    // A message file is a disk file or nothing.
    if (kind == OpenKind::message) return HostError{HostFailure::access_denied, display(path)};
    return open_device(location, access);
  }
  if (!location.found) return HostError{HostFailure::file_not_found, display(path)};

  const DWORD wanted = access == Access::read    ? GENERIC_READ
                       : access == Access::write ? GENERIC_WRITE
                                                 : GENERIC_READ | GENERIC_WRITE;
  // Others may open the file as they like; what they may not do while the
  // program holds it is said by the lock taken below, as DOS compatibility
  // mode says it. Another program's deny mode still refuses this open.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  // A message file is opened as itself: a symbolic link or a junction is
  // seen, and refused, instead of being followed.
  const DWORD flags = FILE_ATTRIBUTE_NORMAL |
                      (kind == OpenKind::message ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE handle = ::CreateFileW(path.c_str(), wanted, share, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    HostError error = failure(HostCall::open, path);
    // The lookup may have been served from the cache: whether the directory
    // itself is gone decides between a missing file and a missing path.
    if (error.failure == HostFailure::file_not_found &&
        ::GetFileAttributesW(location.directory.c_str()) == INVALID_FILE_ATTRIBUTES) {
      error.failure = HostFailure::path_not_found;
    }
    return error;
  }
  auto refuse = [&](HostFailure why) -> HostResult<HostHandle> {
    ::CloseHandle(handle);
    return HostError{why, display(path)};
  };
  const bool disk = ::GetFileType(handle) == FILE_TYPE_DISK;
  if (kind == OpenKind::message && !disk) return refuse(HostFailure::access_denied);
  if (disk) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) {
      const HostFailure why = win32::last_failure(HostCall::open);
      return refuse(why);
    }
    const DWORD attributes = info.dwFileAttributes;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return refuse(HostFailure::access_denied);
    if (kind == OpenKind::message && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      return refuse(HostFailure::access_denied);
    }
    // The read-only attribute is the program's own check, so it holds for
    // an Administrator and for root under an emulator as well.
    if (access != Access::read && (attributes & FILE_ATTRIBUTE_READONLY)) {
      return refuse(HostFailure::access_denied);
    }
    // Never waits: a lock held by another program is a sharing failure at
    // once, as DOS gives it.
    OVERLAPPED whole = at_offset(0);
    const DWORD mode = LOCKFILE_FAIL_IMMEDIATELY |
                       (access == Access::read ? 0 : LOCKFILE_EXCLUSIVE_LOCK);
    if (!::LockFileEx(handle, mode, 0, kWholeFile, kWholeFile, &whole)) {
      const HostFailure why = win32::last_failure(HostCall::open);
      return refuse(why);
    }
  }
  OpenFile file;
  file.handle = handle;
  file.access = access;
  file.disk = disk;
  file.host_path = display(path);
  return keep(std::move(file));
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
    return HostError{win32::failure_from_code(code, HostCall::read), file.host_path};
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
    return HostError{win32::last_failure(HostCall::write), file.host_path};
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
  if (!::CloseHandle(file.handle)) {
    return HostError{win32::last_failure(HostCall::close), file.host_path};
  }
  return Done{};
}

std::string Win32HostFiles::host_path(HostHandle handle) const {
  auto at = open_.find(handle);
  return at == open_.end() ? std::string() : at->second.host_path;
}

std::string Win32HostFiles::host_path(const std::string& full_path) {
  auto located = locate(full_path);
  if (!located.ok()) return located.error().host_path;
  return display(located.value().path());
}

HostResult<Done> Win32HostFiles::remove(const std::string& full_path) {
  auto located = locate(full_path);
  if (!located.ok()) return located.error();
  const Location& location = located.value();
  const std::wstring path = location.path();
  if (location.device) return HostError{HostFailure::access_denied, display(path)};
  if (!location.found) return HostError{HostFailure::file_not_found, display(path)};
  if (!::DeleteFileW(path.c_str())) return failure(HostCall::remove, path);
  if (auto cached = directories_.find(location.directory); cached != directories_.end()) {
    if (auto hit = cached->second.index.find(location.dos_name)) {
      cached->second.index.erase(*hit);
      cached->second.host_names.erase(*hit);
    }
  }
  return Done{};
}

HostResult<std::vector<DirEntry>> Win32HostFiles::list_directory(const std::string& full_dir) {
  auto located = locate(full_dir);
  if (!located.ok()) return located.error();
  const Location& location = located.value();
  const std::wstring path = location.path();
  if (location.device || !location.found) {
    return HostError{HostFailure::path_not_found, display(path)};
  }
  // The listing reads the directory afresh; the index it leaves serves every
  // later lookup in it.
  auto listed = win32::read_host_directory(path);
  if (!listed.ok()) {
    directories_.erase(path);
    return listed.error();
  }
  std::vector<DirEntry> entries;
  ListedDirectory index;
  std::vector<std::string> names;
  for (win32::HostDirectoryEntry& item : listed.value()) {
    if (!item.dos_name) continue;
    names.push_back(*item.dos_name);
    // DIR leaves out hidden and system entries, and a name that is a device
    // would read back as the device, not as this entry.
    if (!item.hidden && !device_of(*item.dos_name)) {
      DirEntry entry;
      entry.name = *item.dos_name;
      entry.directory = item.directory;
      entry.size = item.size;
      entry.modified = item.modified;
      entries.push_back(std::move(entry));
    }
    index.host_names.emplace(*item.dos_name, std::move(item.name));
  }
  index.index = DirectoryIndex(std::move(names));
  directories_.insert_or_assign(path, std::move(index));
  return entries;
}

HostResult<Done> Win32HostFiles::replace_file(const std::string& full_path,
                                              std::string_view content) {
  auto located = locate(full_path);
  if (!located.ok()) return located.error();
  const Location& location = located.value();
  if (location.device) return HostError{HostFailure::access_denied, display(location.path())};
  // A name no DOS program can hold, so no listing ever shows it.
  static unsigned serial = 0;
  std::wstring temporary;
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = join(location.directory, L".zandrel-" + std::to_wstring(::GetCurrentProcessId()) +
                                             L"-" + std::to_wstring(++serial));
    handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && win32::last_error() != ERROR_FILE_EXISTS) break;
  }
  if (handle == INVALID_HANDLE_VALUE) return failure(HostCall::create, location.directory);
  std::optional<HostError> failed;
  while (!content.empty() && !failed) {
    DWORD put = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1U << 20));
    if (!::WriteFile(handle, content.data(), size, &put, nullptr)) {
      failed = failure(HostCall::create, location.path());
    } else if (put == 0) {
      failed = HostError{HostFailure::disk_full, display(location.path())};
    }
    content.remove_prefix(put);
  }
  if (!::CloseHandle(handle) && !failed) failed = failure(HostCall::create, location.path());
  // Moving over the old name replaces a symbolic link there instead of
  // writing through it, and never leaves a half-written file under it.
  if (!failed && !::MoveFileExW(temporary.c_str(), location.path().c_str(),
                                MOVEFILE_REPLACE_EXISTING)) {
    failed = failure(HostCall::create, location.path());
  }
  if (failed) {
    (void)::DeleteFileW(temporary.c_str());
    return *failed;
  }
  auto cached = directories_.find(location.directory);
  if (cached != directories_.end() && !cached->second.index.find(location.dos_name)) {
    cached->second.index.add(location.dos_name);
    cached->second.host_names.emplace(location.dos_name, location.name);
  }
  return Done{};
}

HostResult<std::uint64_t> Win32HostFiles::free_bytes(char drive) {
  if (drive < 'A' || drive > 'Z' || !roots_[static_cast<std::size_t>(drive - 'A')]) {
    return HostError{HostFailure::unknown_unit, ""};
  }
  std::wstring root = long_path(*roots_[static_cast<std::size_t>(drive - 'A')]);
  if (root.back() != L'\\') root += L'\\';
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExW(root.c_str(), &available, nullptr, nullptr)) {
    return failure(HostCall::list, root);
  }
  return static_cast<std::uint64_t>(available.QuadPart);
}

}  // namespace zandrel
