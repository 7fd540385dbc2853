// Standard output on Windows, the report one byte per WriteFile and no
// line-end translation, the answers to --help and --version in CR LF lines,
// and standard error for diagnostics.
#pragma once

#include "platform/console.h"

namespace zandrel {

class Win32Console final : public Console {
 public:
  // Learns once whether standard input and output are the console.
  Win32Console();
  void write_byte(unsigned char byte) override;
  std::optional<HostError> output_failure() const override { return lost_; }

  HostResult<Done> write_answer(std::string_view text) override;
  // Names and host paths reach the console in its OEM code page, whose
  // bytes from 0x80 up are letters.
  TextBytes text_bytes() const override { return TextBytes::code_page; }
  bool input_redirected() const override { return input_redirected_; }
  bool output_redirected() const override { return output_redirected_; }

 private:
  void put_diagnostic(std::string_view line) override;
  void put_typed_diagnostic(std::string_view line) override;
  void* output_;  // the standard output HANDLE
  void* error_;   // the standard error HANDLE
  bool input_redirected_;
  bool output_redirected_;
  std::optional<HostError> lost_;
};

}  // namespace zandrel
