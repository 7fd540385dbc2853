// Standard output, one byte per write, and standard error for diagnostics.
#pragma once

#include "platform/console.h"

namespace zandrel {

class PosixConsole final : public Console {
 public:
  // Learns once whether standard input and output are terminals.
  PosixConsole();
  void write_byte(unsigned char byte) override;
  void write_diagnostic(std::string_view line) override;
  bool input_redirected() const override { return input_redirected_; }
  bool output_redirected() const override { return output_redirected_; }

 private:
  bool input_redirected_;
  bool output_redirected_;
};

}  // namespace zandrel
