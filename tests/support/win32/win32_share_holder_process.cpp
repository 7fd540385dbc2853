/*
 * Runs the holder program with pipes on its standard input and output. The constructor blocks
 * until one line of answer has come, and the destructor closes the input, which is the holder's
 * sign to let go.
 */
#include "support/win32/win32_share_holder_process.h"

#include <windows.h>

#include <stdexcept>

namespace zandrel::testing {

namespace {

std::wstring holder_program() {
  std::wstring self(MAX_PATH, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  // The separator is kept by the + 1; with none found, npos + 1 is 0 and the bare program name
  // remains.
  return self.substr(0, self.find_last_of(L"\\/") + 1) + L"win32_share_holder.exe";
}

}  // namespace

ShareHolder::ShareHolder(const std::wstring& mode, const std::filesystem::path& file) {
  // Pipe ends are made inheritable, then the two kept here are taken back: a copy of input_write
  // in the holder would keep its input from ever ending.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE input_read = nullptr;
  HANDLE input_write = nullptr;
  HANDLE output_read = nullptr;
  HANDLE output_write = nullptr;
  if (!::CreatePipe(&input_read, &input_write, &inherited, 0) ||
      !::CreatePipe(&output_read, &output_write, &inherited, 0)) {
    throw std::runtime_error("cannot make the holder's pipes");
  }
  ::SetHandleInformation(input_write, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(output_read, HANDLE_FLAG_INHERIT, 0);
  const std::wstring program = holder_program();
  std::wstring command = L"\"" + program + L"\" " + mode + L" \"" + file.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input_read;
  startup.hStdOutput = output_write;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started{};
  const bool ok = ::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                   nullptr, nullptr, &startup, &started);
  ::CloseHandle(input_read);
  ::CloseHandle(output_write);
  if (!ok) {
    ::CloseHandle(input_write);
    ::CloseHandle(output_read);
    throw std::runtime_error("cannot start win32_share_holder.exe");
  }
  ::CloseHandle(started.hThread);
  process_ = started.hProcess;
  input_ = input_write;
  char byte = 0;
  DWORD got = 0;
  // The loop also ends when the holder exits without a line, since this process has closed its own
  // copy of the write end; answer_ is then not "ready" and holds() is false.
  while (::ReadFile(output_read, &byte, 1, &got, nullptr) && got == 1 && byte != '\n') {
    if (byte != '\r') answer_ += byte;
  }
  ::CloseHandle(output_read);
}

// The input must be closed before the wait, or the holder would go on reading for the whole 30
// seconds.
ShareHolder::~ShareHolder() {
  ::CloseHandle(input_);
  ::WaitForSingleObject(process_, 30'000);
  ::CloseHandle(process_);
}

}  // namespace zandrel::testing
