/*
 * Keeps a test's files in a new directory named by wide strings, so that names need no code page.
 * The constructor sets path_, the other methods resolve names against it, and the destructor
 * clears attributes and deletes the tree unless the test failed.
 */
#include "support/win32/win32_temp_tree.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace zandrel::testing {

namespace fs = std::filesystem;

Win32TempTree::Win32TempTree() {
  const fs::path base = fs::temp_directory_path();
  for (unsigned serial = 0;; ++serial) {
    // The process id keeps test programs running side by side apart; the serial steps past trees
    // this process still has and kept ones under a reused id.
    fs::path candidate = base / (L"zandrel-test-" + std::to_wstring(::GetCurrentProcessId()) +
                                 L"-" + std::to_wstring(serial));
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
    // Serials 0 to 1001 are tried before this gives up.
    if (serial > 1000) throw std::runtime_error("no temporary directory");
  }
}

Win32TempTree::~Win32TempTree() {
  if (::testing::Test::HasFailure()) {
    std::cerr << "kept the test tree " << path_.string() << "\n";
    return;
  }
  std::error_code ignored;
  // A read-only file left by a test must not stop the cleanup.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  // Errors go into a code because an exception leaving a destructor would end the program.
  fs::remove_all(path_, ignored);
}

fs::path Win32TempTree::operator/(std::wstring_view relative) const { return path_ / relative; }

void Win32TempTree::write(std::wstring_view relative, std::string_view bytes) const {
  const fs::path file = *this / relative;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string Win32TempTree::read(std::wstring_view relative) const {
  std::ifstream in(*this / relative, std::ios::binary);
  std::ostringstream bytes;
  // A file that cannot be opened gives an empty string, not an error.
  bytes << in.rdbuf();
  return bytes.str();
}

void Win32TempTree::make_directory(std::wstring_view relative) const {
  fs::create_directories(*this / relative);
}

void Win32TempTree::add_attributes(std::wstring_view relative, std::uint32_t attributes) const {
  const fs::path entry = *this / relative;
  const DWORD now = ::GetFileAttributesW(entry.c_str());
  // SetFileAttributesW replaces the whole set, so the present attributes are merged in: 0x20 with
  // 0x01 added becomes 0x21.
  if (now == INVALID_FILE_ATTRIBUTES || !::SetFileAttributesW(entry.c_str(), now | attributes)) {
    throw std::runtime_error("cannot set the attributes of " + entry.string());
  }
}

std::vector<std::wstring> Win32TempTree::names(std::wstring_view relative) const {
  std::vector<std::wstring> names;
  for (const auto& entry : fs::directory_iterator(*this / relative)) {
    names.push_back(entry.path().filename().wstring());
  }
  // directory_iterator promises no order, so sorting makes the list comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  // The values wrap at 256: byte 36 is 255 and byte 37 is 6.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 256);
  return bytes;
}

}  // namespace zandrel::testing
