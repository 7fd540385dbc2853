// What the fuzz targets share: a console that drops what it is given, and an
// independent model of the line reader.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace zandrel::fuzzing {

class NullConsole final : public Console {
 public:
  void write_byte(unsigned char) override {}
  std::optional<HostError> output_failure() const override { return std::nullopt; }
  HostResult<Done> write_answer(std::string_view) override { return Done{}; }
  bool input_redirected() const override { return true; }
  bool output_redirected() const override { return true; }

 private:
  void put_diagnostic(std::string_view) override {}
};

// The lines of a text file by the DOS rules, worked out on the whole data at
// once: an independent model of the line reader.
inline std::vector<std::string> model_lines(std::string_view data) {
  data = data.substr(0, data.find('\x1A'));
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < data.size()) {
    std::string line;
    while (i < data.size()) {
      const char c = data[i++];
      if (c == '\r') {
        if (i < data.size() && data[i] == '\n') ++i;
        break;
      }
      if (c == '\n') {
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
