// The run's one failure handler: it takes a raised error number, writes the
// error line, closes every open file and ends the run with that number.
#pragma once

#include <string>
#include <string_view>

#include "base/error_numbers.h"
#include "fileio/channels.h"
#include "platform/console.h"
#include "platform/keyboard.h"

namespace zandrel {

// "Error:", the number with a blank on each side, CR LF: "Error: 53 \r\n".
std::string error_line(ErrorNumber number);

// "zandrel: Permission denied: C:\NET\3.MSG (/srv/fido/net/3.msg)".
std::string diagnostic_line(const RunError& error);

class ErrorTrap {
 public:
  enum class State { not_installed, armed, running };

  ErrorTrap(Channels& channels, Console& console, Keyboard& keyboard)
      : channels_(channels), console_(console), keyboard_(keyboard) {}

  void install() { state_ = State::armed; }

  // Takes a failure and gives the run's exit status: the error number. A
  // failure while the trap is not armed, or one met while taking another,
  // ends the run with the fatal message instead.
  int take(const RunError& error, std::string_view step);

  // The ending for a failure the trap does not take: CR LF, the failure's
  // text and where it happened, CR LF. Gives `status`.
  int fatal(std::string_view text, std::string_view step, int status);

 private:
  void write(std::string_view bytes);
  void end_watch();

  Channels& channels_;
  Console& console_;
  Keyboard& keyboard_;
  State state_ = State::not_installed;
};

// The ending of a user interrupt: "*Break*", every file closed, and, at a
// terminal, "Hit any key to return to system" and one key. Gives 0.
int break_ending(Channels& channels, Console& console, Keyboard& keyboard);

}  // namespace zandrel
