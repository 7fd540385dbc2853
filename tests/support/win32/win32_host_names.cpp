/*
 * Turns a test's relative names into Windows paths, tells what the console can show, and removes
 * whole trees. host_entry() builds the extended-length path that remove_tree() also starts from,
 * so odd or long names can be deleted as well as made.
 */
#include "support/host_names.h"

#include <windows.h>

#include "platform/win32/win32_text.h"

namespace zandrel::testing {

namespace {

void remove_below(const std::wstring& directory) {
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW((directory + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // Following these two would lead back to the directory itself or its parent.
      if (name == L"." || name == L"..") continue;
      const std::wstring path = directory + L"\\" + name;
      ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      // A symbolic link or junction goes itself; what it leads to stays.
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // RemoveDirectoryW takes only an empty directory, so the contents go first.
        remove_below(path);
        ::RemoveDirectoryW(path.c_str());
      } else if (!::DeleteFileW(path.c_str())) {
        ::RemoveDirectoryW(path.c_str());
      }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
  }
}

}  // namespace

std::filesystem::path host_entry(const std::string& root, std::string_view relative) {
  std::wstring path = L"\\\\?\\" + std::filesystem::path(root).make_preferred().wstring();
  std::wstring rest = win32::wide_from_oem(relative);
  for (wchar_t& c : rest) {
    if (c == L'/') c = L'\\';
  }
  if (!rest.empty() && path.back() != L'\\') path += L'\\';
  return path + rest;
}

bool console_reads_a_code_page() { return true; }

std::string typed_as_shown(std::string_view utf8) {
  const std::wstring wide = win32::wide_from_utf8(utf8);
  // WideCharToMultiByte fails on a length of zero.
  if (wide.empty()) return {};
  // GetConsoleOutputCP() gives 0 when there is no console.
  const UINT code_page = ::GetConsoleOutputCP() == 0 ? CP_OEMCP : ::GetConsoleOutputCP();
  std::string shown(wide.size() * 4, '\0');
  const int size = ::WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide.data(),
                                         static_cast<int>(wide.size()), shown.data(),
                                         static_cast<int>(shown.size()), "?", nullptr);
  shown.resize(static_cast<std::size_t>(size));
  return shown;
}

bool link_targets_told() { return false; }

bool names_may_hold_control_bytes() { return false; }

void remove_tree(const std::string& root) {
  const std::wstring directory = host_entry(root, "").wstring();
  remove_below(directory);
  ::RemoveDirectoryW(directory.c_str());
}

}  // namespace zandrel::testing
