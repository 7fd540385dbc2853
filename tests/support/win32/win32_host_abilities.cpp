#include "support/host_abilities.h"

#include <windows.h>

#include <chrono>
#include <filesystem>

namespace zandrel::testing {

// Wine reports a symbolic link made and makes none; it has no named pipes
// in the file system, no file system to mount and no other users. These
// stand for what a Windows machine would make.
std::string make_named_pipe(const std::string&) {
  return "named pipes are not files on Windows";
}

std::string make_symbolic_link(const std::string&, const std::string&) {
  return "wine makes no symbolic links";
}

std::string append_only_directory(const std::string&, std::unique_ptr<Attributes>&) {
  return "Windows keeps no append-only attribute";
}

std::string immutable_entry(const std::string&, std::unique_ptr<Attributes>&) {
  return "Windows keeps no immutable attribute";
}

std::string make_hidden(const std::string& path) {
  const std::wstring wide = std::filesystem::path(path).make_preferred().wstring();
  return ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN) ? "" : "the file could not be hidden";
}

std::string set_permissions(const std::string& path, std::filesystem::perms perms) {
  std::error_code error;
  std::filesystem::permissions(path, perms, error);
  return error ? "the permissions could not be set: " + error.message() : std::string();
}

std::string set_modified_time(const std::string& path, std::int64_t seconds) {
  namespace fs = std::filesystem;
  const auto time = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
  std::error_code error;
  fs::last_write_time(path, time, error);
  if (error) return "the time of modification could not be set: " + error.message();
  if (fs::last_write_time(path, error) != time || error) {
    return "the file system here did not keep the time of modification set";
  }
  return {};
}

std::string held_directory_removal() {
  if (::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr) return {};
  return "wine shows a directory removed while a handle on it is open as there, and empty";
}

std::string working_directory_removal() {
  return "Windows keeps a program's working directory from being removed";
}

std::string open_file_removal() {
  return "Windows keeps a file that a program holds open from being removed";
}

std::unique_ptr<SmallDisk> mount_small_disk(const std::string&, std::string& refusal) {
  refusal = "no small file system can be mounted here";
  return nullptr;
}

std::optional<InProcessOutcome> run_as_another_user(FileServices&, std::string& refusal, RunMode) {
  refusal = "the runs as another user are Linux's";
  return std::nullopt;
}

// Windows keeps no attribute that holds an entry from its removal for
// good, so there is nothing it leaves untold.
bool removal_told(const std::string&) { return true; }

}  // namespace zandrel::testing
