// A console that keeps what the run writes, for tests in the test process.
#pragma once

#include <optional>
#include <string>

#include "platform/console.h"

namespace zandrel::testing {

class CapturingConsole final : public Console {
 public:
  void write_byte(unsigned char byte) override {
    if (lose_output) {
      if (!lost) lost = *lose_output;
      return;
    }
    out += static_cast<char>(byte);
  }
  std::optional<HostError> output_failure() const override { return lost; }
  HostResult<Done> write_answer(std::string_view text) override {
    if (lose_output) return *lose_output;
    out += text;
    return Done{};
  }
  bool input_redirected() const override { return true; }
  bool output_redirected() const override { return true; }

  std::string out;
  std::string err;
  // Set by a test: every byte for standard output is lost with this.
  std::optional<HostError> lose_output;
  std::optional<HostError> lost;

 private:
  void put_diagnostic(std::string_view line) override {
    err += line;
    err += '\n';
  }
};

}  // namespace zandrel::testing
