// A console that keeps what the run writes, for tests in the test process.
#pragma once

#include <string>

#include "platform/console.h"

namespace zandrel::testing {

class CapturingConsole final : public Console {
 public:
  void write_byte(unsigned char byte) override { out += static_cast<char>(byte); }
  void write_diagnostic(std::string_view line) override {
    err += line;
    err += '\n';
  }
  bool input_redirected() const override { return true; }
  bool output_redirected() const override { return true; }

  std::string out;
  std::string err;
};

}  // namespace zandrel::testing
