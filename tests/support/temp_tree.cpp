#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace zandrel::testing {

namespace fs = std::filesystem;

TempTree::TempTree() {
  std::string pattern = (fs::temp_directory_path() / "zandrel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = fs::canonical(pattern).string();
}

TempTree::~TempTree() {
  if (::testing::Test::HasFailure()) {
    std::cerr << "kept the test tree " << path_ << "\n";
    return;
  }
  std::error_code ignored;
  // Read-only files and directories left by a test must not stop cleanup.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add |
                                                          fs::perm_options::nofollow,
                    ignored);
  }
  fs::remove_all(path_, ignored);
}

std::string TempTree::operator/(std::string_view relative) const {
  return (fs::path(path_) / relative).string();
}

void TempTree::write(std::string_view relative, std::string_view bytes) const {
  const fs::path target = fs::path(path_) / relative;
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + target.string());
}

std::string TempTree::read(std::string_view relative) const {
  std::ifstream in(fs::path(path_) / relative, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

bool TempTree::exists(std::string_view relative) const {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(fs::path(path_) / relative, ignored));
}

void TempTree::make_directory(std::string_view relative) const {
  fs::create_directories(fs::path(path_) / relative);
}

std::uint64_t TempTree::size(std::string_view relative) const {
  return fs::file_size(fs::path(path_) / relative);
}

std::string patterned_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 7 + 3) % 256);
  }
  if (size > 179 && bytes[179] == 'X') bytes[179] = 'Y';
  return bytes;
}

}  // namespace zandrel::testing
