/*
 * Gives a test a fresh directory of its own, fills and inspects it by relative names, and removes
 * it at the end unless the test failed. The constructor settles path_, which the methods then only
 * read. Most names become host paths through host_entry(), while operator/ joins them plainly.
 * write() and make_directory() throw when the host refuses; make_file(), make_directories() and
 * make_read_only() return the reason as text instead.
 */
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

#include "base/display_text.h"
#include "support/host_names.h"

namespace zandrel::testing {

namespace fs = std::filesystem;

TempTree::TempTree() {
  // A fresh name is one that this process made first: create_directory
  // says whether it did.
  static std::mt19937_64 random{std::random_device{}()};
  const fs::path base = fs::temp_directory_path();
  // A directory that already has the drawn name makes create_directory() return false, which leads
  // to another draw; other failures throw at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "zandrel-test-%016llx",
                  static_cast<unsigned long long>(random()));
    if (fs::create_directory(base / name)) {
      // Only its owner may enter it, where the file system keeps modes;
      // one that keeps none (exFAT, FAT) makes every tree as open as it
      // makes every directory.
      std::error_code no_modes;
      fs::permissions(base / name, fs::perms::owner_all, no_modes);
      // canonical() needs the directory to exist, and resolves links on the way to it, so path_ is
      // absolute and free of them.
      path_ = fs::canonical(base / name).string();
      return;
    }
  }
  throw std::runtime_error("cannot make a test directory in " + base.string());
}

TempTree::~TempTree() {
  if (::testing::Test::HasFailure()) {
    std::cerr << "kept the test tree " << path_ << "\n";
    return;
  }
  remove_tree(path_);
}

std::string TempTree::operator/(std::string_view relative) const {
  return (fs::path(path_) / relative).string();
}

void TempTree::write(std::string_view relative, std::string_view bytes) const {
  const fs::path target = host_entry(path_, relative);
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + target.string());
}

std::string TempTree::make_file(std::string_view relative, std::string_view bytes) const {
  const fs::path target = host_entry(path_, relative);
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  // The name is shown as a diagnostic shows it: one line, whatever bytes
  // it holds.
  if (error) {
    return "the file system here refuses the directory " +
           displayable(target.parent_path().string()) + ": " + error.message();
  }
  // A stream does not say why it failed to open, so errno is cleared first, lest an older value be
  // reported, and saved before the write can change it.
  errno = 0;
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  const int opened = errno;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open makes the write do nothing and leaves the stream failed, so one check covers
  // both.
  if (!out) {
    return "the file system here refuses the file " + displayable(target.string()) + ": " +
           (opened != 0 ? std::strerror(opened) : "not written");
  }
  return {};
}

std::string TempTree::make_directories(std::string_view relative) const {
  const fs::path target = host_entry(path_, relative);
  std::error_code error;
  fs::create_directories(target, error);
  if (error) {
    return "the file system here refuses the directory " + displayable(target.string()) + ": " +
           error.message();
  }
  return {};
}

std::string TempTree::read(std::string_view relative) const {
  std::ifstream in(host_entry(path_, relative), std::ios::binary);
  std::ostringstream all;
  // A missing file inserts nothing, so it reads as empty just like an empty one; exists() tells
  // them apart.
  all << in.rdbuf();
  return all.str();
}

bool TempTree::exists(std::string_view relative) const {
  std::error_code ignored;
  // The link itself is looked at, so a dangling symbolic link counts as existing.
  return fs::exists(fs::symlink_status(host_entry(path_, relative), ignored));
}

void TempTree::make_directory(std::string_view relative) const {
  fs::create_directories(host_entry(path_, relative));
}

std::uint64_t TempTree::size(std::string_view relative) const {
  return fs::file_size(host_entry(path_, relative));
}

std::string make_read_only(const std::string& host_path) {
  constexpr fs::perms kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  std::error_code error;
  const fs::perms before = fs::status(host_path, error).permissions();
  // Only the write bits go: mode 0644 becomes 0444.
  if (!error) fs::permissions(host_path, before & ~kWrite, error);
  if (error) return "no read-only mode for " + displayable(host_path) + ": " + error.message();
  if ((fs::status(host_path, error).permissions() & kWrite) != fs::perms::none) {
    return "the file system here keeps no read-only mode: " + displayable(host_path) +
           " can still be written";
  }
  return {};
}

std::string patterned_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // 7 and 256 share no factor, so 256 bytes in a row all differ: byte 36 is 255, byte 37 is 262
    // - 256 = 6.
    bytes[i] = static_cast<char>((i * 7 + 3) % 256);
  }
  if (size > 179 && bytes[179] == 'X') bytes[179] = 'Y';
  return bytes;
}

}  // namespace zandrel::testing
