// A temporary directory per test on Windows: removed when the test passes,
// kept with its path printed when it fails. Names are wide, as the host
// keeps them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel::testing {

class Win32TempTree {
 public:
  Win32TempTree();
  ~Win32TempTree();
  Win32TempTree(const Win32TempTree&) = delete;
  Win32TempTree& operator=(const Win32TempTree&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::wstring_view relative) const;

  // Writes `bytes` to `relative`, making the directories on the way.
  void write(std::wstring_view relative, std::string_view bytes) const;
  std::string read(std::wstring_view relative) const;
  void make_directory(std::wstring_view relative) const;
  // Adds the attributes (FILE_ATTRIBUTE_READONLY, ...) to an entry.
  void add_attributes(std::wstring_view relative, std::uint32_t attributes) const;
  // The names in the directory `relative`, sorted.
  std::vector<std::wstring> names(std::wstring_view relative = L"") const;

 private:
  std::filesystem::path path_;
};

// A file of `size` bytes whose byte i is (i * 7 + 3) mod 256, never 88 at
// 179, so that any change stands out.
std::string patterned(std::size_t size);

}  // namespace zandrel::testing
