// Standard output, one byte per write, and standard error for diagnostics.
#pragma once

#include "platform/console.h"

namespace zandrel {

class PosixConsole final : public Console {
 public:
  // Opens the null device on any of standard input, output and error that is
  // closed, so that no file the run opens can take their place and receive
  // the report; then learns once whether input and output are terminals.
  PosixConsole();
  void write_byte(unsigned char byte) override;
  std::optional<HostError> output_failure() const override { return lost_; }

  HostResult<Done> write_answer(std::string_view text) override;
  bool input_redirected() const override { return input_redirected_; }
  bool output_redirected() const override { return output_redirected_; }

 private:
  void put_diagnostic(std::string_view line) override;
  // Keeps the first loss of a byte, from the write's errno `error`.
  [[gnu::cold]] void lose(int error);
  bool input_redirected_ = true;
  bool output_redirected_ = true;
  std::optional<HostError> lost_;
};

}  // namespace zandrel
