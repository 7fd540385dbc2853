// Standard output and standard error as the run sees them: the console the
// report stream writes to, the display of the error line, and the two
// redirection facts learnt once at start.
#pragma once

#include <optional>
#include <string_view>

#include "base/display_text.h"
#include "platform/host_failure.h"

namespace zandrel {

class Console {
 public:
  virtual ~Console() = default;
  // One byte to standard output in its own write. Has no failure result:
  // a byte that cannot be written is lost, and output_failure() says why.
  virtual void write_byte(unsigned char byte) = 0;
  // Why a byte written to standard output was lost, once one was.
  virtual std::optional<HostError> output_failure() const = 0;
  // How the console reads the bytes it is given.
  virtual TextBytes text_bytes() const { return TextBytes::utf8; }
  // A line to standard error, for the diagnostic only. Whatever it quotes
  // from outside, it goes out as one line of plain text.
  void write_diagnostic(std::string_view line) { put_diagnostic(displayable(line, text_bytes())); }
  // The same for a line whose bytes beyond ASCII are UTF-8, as the command
  // line's arguments are: on a console that reads a code page, the line is
  // written in that code page, as every other diagnostic is.
  void write_typed_diagnostic(std::string_view line) {
    put_typed_diagnostic(displayable(line, TextBytes::utf8));
  }
  // `name` as the run prints it among its own output (a dry run's names):
  // as it reads, with only what would act on the console escaped.
  std::string printable_name(std::string_view name) const { return printable(name, text_bytes()); }
  // `text`, lines that end in LF, to standard output whole with the line
  // ends of the host's text (CR LF on Windows), for the answers to --help
  // and --version. Fails, saying why, when standard output would not take
  // it all (a full device, a closed pipe) or was closed when the program
  // started, so that the answer went nowhere.
  virtual HostResult<Done> write_answer(std::string_view text) = 0;
  virtual bool input_redirected() const = 0;
  virtual bool output_redirected() const = 0;

 protected:
  // Writes `line`, plain text already, and a line end to standard error.
  virtual void put_diagnostic(std::string_view line) = 0;
  // Writes `line`, plain UTF-8 text already, and a line end.
  virtual void put_typed_diagnostic(std::string_view line) { put_diagnostic(line); }
};

}  // namespace zandrel
