/*
 * Ends a run that failed or was interrupted: it says why, closes the files, stops the keyboard
 * watch and gives the exit status. An armed trap takes one failure, with the error line on the
 * console and a fuller line as a diagnostic. A failure met unarmed, or while closing the files,
 * goes to the fatal ending, which ignores further RunErrors from closing.
 */
#include "run/error_trap.h"

#include <new>

namespace zandrel {

namespace {

void write_bytes(Console& console, std::string_view bytes) {
  for (char c : bytes) console.write_byte(static_cast<unsigned char>(c));
}

// After the run has ended there is nowhere left to report a failure to
// close: the files are closed as far as the host lets them be.
void close_quietly(Channels& channels) {
  try {
    channels.close_all();
  } catch (const RunError&) {
  }
}

void press_any_key(Console& console, Keyboard& keyboard) {
  // With either end redirected it returns before writing anything, so a batch run never waits for
  // a key.
  if (console.input_redirected() || console.output_redirected()) return;
  write_bytes(console, "\r\nHit any key to return to system");
  keyboard.short_wait();
  // Keys typed earlier must not answer the prompt.
  keyboard.discard_type_ahead();
  keyboard.wait_for_key();
  write_bytes(console, "\r\n");
}

}  // namespace

std::string error_line(ErrorNumber number) {
  // The blank in front is where a minus sign would stand.
  std::string line = "Error: ";
  line += std::to_string(static_cast<int>(number));
  line += " \r\n";
  return line;
}

std::string diagnostic_line(const RunError& error) {
  std::string line = "zandrel: ";
  line += error_text(error.number());
  const ErrorSubject& subject = error.subject();
  if (!subject.full_path.empty()) {
    line += ": ";
    line += subject.full_path;
  }
  if (!subject.host_path.empty()) {
    // The colon is written once: without a full path the result is "text: (host)", with one "text:
    // path (host)".
    line += subject.full_path.empty() ? ": " : " ";
    line += '(';
    line += subject.host_path;
    line += ')';
  }
  if (!subject.detail.empty()) {
    line += ": ";
    line += subject.detail;
  }
  return line;
}

void ErrorTrap::write(std::string_view bytes) { write_bytes(console_, bytes); }

void ErrorTrap::end_watch() { keyboard_.remove(); }

int ErrorTrap::take(const RunError& error, std::string_view step) {
  const int status = static_cast<int>(error.number());
  // Only install() arms the trap, so a second call also lands here.
  if (state_ != State::armed) return fatal(error_text(error.number()), step, status);
  state_ = State::running;
  write(error_line(error.number()));
  console_.write_diagnostic(diagnostic_line(error));
  try {
    channels_.close_all();
  } catch (const RunError& again) {
    // The error line is already out; the status becomes the closing failure's number, not the
    // first one's.
    return fatal(error_text(again.number()), "closing files",
                 static_cast<int>(again.number()));
  } catch (const std::bad_alloc&) {
    return fatal(error_text(ErrorNumber::out_of_memory), "closing files",
                 static_cast<int>(ErrorNumber::out_of_memory));
  }
  end_watch();
  return status;
}

int ErrorTrap::fatal(std::string_view text, std::string_view step, int status) {
  std::string message = "\r\n";
  message += text;
  message += " in module ZANDREL at ";
  message += step;
  message += "\r\n";
  write(message);
  close_quietly(channels_);
  press_any_key(console_, keyboard_);
  // Comes last because press_any_key still reads the keyboard.
  end_watch();
  return status;
}

int break_ending(Channels& channels, Console& console, Keyboard& keyboard) {
  // Drops typed keys even where press_any_key returns early.
  keyboard.discard_type_ahead();
  write_bytes(console, "*Break*");
  close_quietly(channels);
  press_any_key(console, keyboard);
  keyboard.remove();
  return 0;
}

}  // namespace zandrel
