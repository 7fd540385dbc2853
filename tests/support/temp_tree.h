// A temporary directory per test: removed when the test passes, kept with
// its path printed when it fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zandrel::testing {

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view relative) const;

  // Writes `bytes` to `relative`, making the directories on the way.
  void write(std::string_view relative, std::string_view bytes) const;
  // The same for a name the file system here may refuse (a control byte,
  // bytes that are not UTF-8 on exFAT): empty when it made the file, else
  // what the file system said.
  std::string make_file(std::string_view relative, std::string_view bytes) const;
  // make_directory() for such a name: empty, or what the file system said.
  std::string make_directories(std::string_view relative) const;
  std::string read(std::string_view relative) const;
  bool exists(std::string_view relative) const;
  void make_directory(std::string_view relative) const;
  std::uint64_t size(std::string_view relative) const;

 private:
  std::string path_;
};

// No write permission for anyone, which stands for the read-only
// attribute: empty when the file system kept it so, else why not (exFAT
// and FAT take the change and keep none).
std::string make_read_only(const std::string& host_path);

// A file of `size` bytes whose byte i is (i * 7 + 3) mod 256, never 88 at
// 179, so that any change stands out.
std::string patterned_bytes(std::size_t size);

}  // namespace zandrel::testing
