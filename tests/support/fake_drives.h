// A drive view without a disk, for the name rules.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "dos/file_services.h"

namespace zandrel::testing {

// Answers drive questions from a map in memory. The constructor sets the current drive and its
// directory, and add() gives another drive a directory or replaces the one it has.
class FakeDrives final : public DriveView {
 public:
  FakeDrives(char current, std::string directory) : current_(current) {
    directories_[current] = std::move(directory);
  }
  void add(char drive, std::string directory) { directories_[drive] = std::move(directory); }
  char current_drive() const override { return current_; }
  std::optional<std::string> current_directory(char drive) const override {
    // Uses find because operator[] is not const and would add any drive merely asked about.
    auto at = directories_.find(drive);
    if (at == directories_.end()) return std::nullopt;
    return at->second;
  }

 private:
  char current_;
  std::map<char, std::string> directories_;
};

}  // namespace zandrel::testing
