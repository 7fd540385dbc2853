// A console that keeps what the run writes, for tests in the test process.
#pragma once

#include <string>

#include "platform/console.h"

namespace zandrel::testing {

class CapturingConsole final : public Console {
 public:
  void write_byte(unsigned char byte) override { out += static_cast<char>(byte); }
  bool input_redirected() const override { return true; }
  bool output_redirected() const override { return true; }

  std::string out;
  std::string err;

 private:
  void put_diagnostic(std::string_view line) override {
    err += line;
    err += '\n';
  }
};

}  // namespace zandrel::testing
