#include "platform/win32/win32_console.h"

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/win32/win32_host_failure.h"
#include "platform/win32/win32_text.h"

namespace zandrel {

namespace {

// A handle is the console when it is a character device that answers as a
// console does; NUL and a serial line are character devices too.
bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode);
}

bool write_all(HANDLE handle, const char* bytes, std::size_t size) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  while (size > 0) {
    DWORD put = 0;
    if (!::WriteFile(handle, bytes, static_cast<DWORD>(size), &put, nullptr) || put == 0) {
      return false;
    }
    bytes += put;
    size -= put;
  }
  return true;
}

}  // namespace

Win32Console::Win32Console()
    : output_(::GetStdHandle(STD_OUTPUT_HANDLE)),
      error_(::GetStdHandle(STD_ERROR_HANDLE)),
      input_redirected_(!is_console(::GetStdHandle(STD_INPUT_HANDLE))),
      output_redirected_(!is_console(output_)) {}

void Win32Console::write_byte(unsigned char byte) {
  // WriteFile hands the byte over as it is: no CR is put before an LF. The
  // console service has no failure result: a closed or full standard output
  // loses the byte and the run goes on.
  // The first loss is kept, so that the run can say the report was lost.
  if (!write_all(output_, reinterpret_cast<const char*>(&byte), 1) && !lost_) {
    const std::uint32_t code = win32::last_error();
    lost_ = HostError{win32::failure_from_code(code, HostCall::write), "standard output",
                      win32::cause_from_code(code)};
  }
}

HostResult<Done> Win32Console::write_answer(std::string_view text) {
  // A program started without a standard output has none to answer on.
  if (output_ == nullptr || output_ == INVALID_HANDLE_VALUE) {
    return HostError{HostFailure::other, "standard output", HostCause::closed_stream};
  }
  // Text on Windows ends its lines in CR LF, as the report and the
  // diagnostics do.
  std::string lines;
  lines.reserve(text.size() + text.size() / 32);
  for (char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  if (write_all(output_, lines.data(), lines.size())) return Done{};
  const std::uint32_t code = win32::last_error();
  return HostError{win32::failure_from_code(code, HostCall::write), "standard output",
                   win32::cause_from_code(code)};
}

void Win32Console::put_diagnostic(std::string_view line) {
  // Names are OEM bytes; a console switched to another code page (chcp)
  // shows them in its own.
  std::string text = win32::console_from_oem(line, ::GetConsoleOutputCP());
  text += "\r\n";
  (void)write_all(error_, text.data(), text.size());
}

void Win32Console::put_typed_diagnostic(std::string_view line) {
  // What the user typed, in the code page the names of the same stream
  // are in: the console's, or the OEM one where there is no console.
  std::string text = win32::console_from_utf8(line, ::GetConsoleOutputCP());
  text += "\r\n";
  (void)write_all(error_, text.data(), text.size());
}

}  // namespace zandrel
