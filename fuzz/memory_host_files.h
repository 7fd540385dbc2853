// A host holding one file in memory, served in chunks of a chosen size so
// that short reads are exercised as a pipe would make them.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/host_files.h"

namespace zandrel::fuzzing {

// Serves one byte string as the content of whatever name is opened, so that a reader can run
// without a disk. Opening rewinds a single position shared by all handles, and each read copies
// the next piece and moves it on until nothing is left. Writes and removals report success and
// change nothing. The model at the end splits bytes into lines on its own, without the reads
// above.
class MemoryHostFiles final : public HostFiles {
 public:
  // A chunk of 0 is raised to 1, since reads of 0 bytes would look like the end while data
  // remained.
  MemoryHostFiles(std::string bytes, std::size_t chunk)
      : bytes_(std::move(bytes)), chunk_(std::max<std::size_t>(chunk, 1)) {}

  char current_drive() const override { return 'C'; }
  std::optional<std::string> current_directory(char drive) const override {
    if (drive == 'C') return std::string("\\NETMAIL");
    return std::nullopt;
  }
  HostResult<HostHandle> open(const std::string&, Access, OpenKind) override {
    position_ = 0;
    return HostHandle{1};
  }
  HostResult<bool> is_character_device(HostHandle) override { return false; }
  HostResult<Done> set_raw_mode(HostHandle) override { return Done{}; }
  HostResult<std::size_t> read(HostHandle, std::span<char> buffer) override {
    // position_ never passes the size, so the subtraction cannot wrap. With 10 bytes, a chunk of 4
    // and a large buffer, reads give 4, 4, 2 and then 0.
    const std::size_t n = std::min({buffer.size(), chunk_, bytes_.size() - position_});
    std::memcpy(buffer.data(), bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  HostResult<Done> seek(HostHandle, std::uint64_t) override { return Done{}; }
  HostResult<std::size_t> write(HostHandle, std::string_view bytes) override {
    return bytes.size();
  }
  HostResult<Done> close(HostHandle) override { return Done{}; }
  std::string host_path(HostHandle) const override { return "memory"; }
  std::string host_path(const std::string&) override { return "memory"; }
  HostResult<Done> remove(const std::string&) override { return Done{}; }
  HostResult<std::vector<DirEntry>> list_directory(const std::string&, const EntryFilter&) override {
    return std::vector<DirEntry>{};
  }
  HostResult<Done> replace_file(const std::string&, std::string_view) override { return Done{}; }
  HostResult<std::uint64_t> free_bytes(char) override { return std::uint64_t{0}; }

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::size_t position_ = 0;
};

class NullConsole final : public Console {
 public:
  void write_byte(unsigned char) override {}
  void write_diagnostic(std::string_view) override {}
  bool input_redirected() const override { return true; }
  bool output_redirected() const override { return true; }
};

// The lines of a text file by the DOS rules, worked out on the whole data at
// once: an independent model of the line reader.
inline std::vector<std::string> model_lines(std::string_view data) {
  // Without a 0x1A, find gives npos and substr keeps everything.
  data = data.substr(0, data.find('\x1A'));
  std::vector<std::string> lines;
  std::size_t i = 0;
  // A terminator at the very end starts no further line: "a\r" gives one line, not two.
  while (i < data.size()) {
    std::string line;
    while (i < data.size()) {
      const char c = data[i++];
      if (c == '\r') {
        if (i < data.size() && data[i] == '\n') ++i;
        break;
      }
      if (c == '\n') {
        // A line feed that does not follow a line's carriage return is data, and so is one
        // carriage return right after a run of them: "a\n\rb" stays one line.
        line += c;
        while (i < data.size() && data[i] == '\n') line += data[i++];
        if (i < data.size() && data[i] == '\r') line += data[i++];
        continue;
      }
      if (c != '\0') line += c;
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace zandrel::fuzzing
