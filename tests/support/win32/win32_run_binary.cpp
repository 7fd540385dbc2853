// Runs zandrel.exe as a Windows user would: CreateProcessW in a directory,
// with an environment of its own, standard input on NUL and standard output
// and error on pipes that this process drains.
#include "support/run_binary.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/win32/win32_text.h"

namespace zandrel::testing {

namespace {

std::wstring widen(const std::string& text) { return std::filesystem::path(text).wstring(); }

// One argument as the C runtime of the started program splits it again:
// quoted, with the backslashes before a quote doubled.
std::wstring quoted(const std::wstring& argument) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// The variables a Windows program needs to start at all, and the test's own.
std::wstring environment_block(const std::map<std::string, std::string>& added) {
  std::wstring block;
  for (const wchar_t* name : {L"SystemRoot", L"SystemDrive", L"windir", L"PATH", L"TEMP"}) {
    wchar_t value[32768];
    const DWORD size = ::GetEnvironmentVariableW(name, value, 32768);
    if (size > 0 && size < 32768) block += std::wstring(name) + L"=" + value + L'\0';
  }
  for (const auto& [name, value] : added) block += widen(name) + L"=" + widen(value) + L'\0';
  return block + L'\0';
}

// Reads `pipe` to its end into `into`, then closes it.
std::thread drain(HANDLE pipe, std::string& into) {
  return std::thread([pipe, &into] {
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      into.append(buffer, got);
    }
    ::CloseHandle(pipe);
  });
}

}  // namespace

// ZANDREL_UNDER_TEST when set, else the build's zandrel.exe, whose path is
// given from the test program's directory.
std::string zandrel_binary() {
  if (const char* under_test = std::getenv("ZANDREL_UNDER_TEST")) return under_test;
  std::wstring self(MAX_PATH, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  const std::filesystem::path beside = std::filesystem::path(self).parent_path();
  return (beside / std::filesystem::path(ZANDREL_BINARY)).lexically_normal().string();
}

// Wine runs zandrel.exe as Windows starts it; no emulator stands before it.
std::vector<std::string> zandrel_command() { return {zandrel_binary()}; }

// The runs as another user are Linux's.
bool runnable_by_any_user() { return false; }

RunningZandrel::RunningZandrel(const RunOptions& options) {
  if (!options.closed_streams.empty() || options.file_size_limit ||
      !options.piped_into.empty() || !options.standard_output.empty() ||
      options.output_to_closed_pipe || options.output_to_full_pipe || options.open_file_limit ||
      !options.inherited_lock.empty() || options.user || options.directory_removed ||
      !options.started_through.empty()) {
    throw std::runtime_error("closed streams, file size limits, pipe readers, other "
                             "standard outputs and other users are run on Linux only");
  }
  hung_after_ = options.hung_after;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read = nullptr;
  HANDLE out_write = nullptr;
  HANDLE err_read = nullptr;
  HANDLE err_write = nullptr;
  if (!::CreatePipe(&out_read, &out_write, &inherited, 0) ||
      !::CreatePipe(&err_read, &err_write, &inherited, 0)) {
    throw std::runtime_error("cannot make the run's pipes");
  }
  ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE in = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                            OPEN_EXISTING, 0, nullptr);

  const std::wstring program = widen(zandrel_binary());
  std::wstring command = quoted(program);
  // The tests write arguments in UTF-8, as a Linux shell passes them.
  for (const std::string& argument : options.arguments) {
    command += L" " + quoted(win32::wide_from_utf8(argument));
  }
  std::wstring environment = environment_block(options.environment);
  const std::wstring directory = widen(options.directory);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION started{};
  const bool ok = ::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                                   CREATE_UNICODE_ENVIRONMENT, environment.data(),
                                   directory.empty() ? nullptr : directory.c_str(), &startup,
                                   &started);
  ::CloseHandle(in);
  ::CloseHandle(out_write);
  ::CloseHandle(err_write);
  if (!ok) {
    ::CloseHandle(out_read);
    ::CloseHandle(err_read);
    throw std::runtime_error("cannot start " + std::filesystem::path(program).string());
  }
  ::CloseHandle(started.hThread);
  process_ = started.hProcess;
  pid_ = static_cast<int>(started.dwProcessId);
  out_reader_ = drain(out_read, out_);
  err_reader_ = drain(err_read, err_);
}

RunningZandrel::~RunningZandrel() {
  if (!waited_ && process_ != nullptr) {
    ::TerminateProcess(process_, 1);
    ::WaitForSingleObject(process_, INFINITE);
  }
  if (out_reader_.joinable()) out_reader_.join();
  if (err_reader_.joinable()) err_reader_.join();
  if (process_ != nullptr) ::CloseHandle(process_);
}

// Windows has no signals to send; any of them ends the process, as the
// kill the Linux tests send does.
void RunningZandrel::signal(int number) const {
  ::TerminateProcess(process_, 128 + static_cast<UINT>(number));
}

bool RunningZandrel::ends_within(std::chrono::milliseconds limit) {
  return ::WaitForSingleObject(process_, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
}

RunOutcome RunningZandrel::wait() {
  if (::WaitForSingleObject(process_, static_cast<DWORD>(hung_after_.count())) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "zandrel did not end within " << hung_after_.count() << " ms and is killed";
    ::TerminateProcess(process_, 1);
    ::WaitForSingleObject(process_, INFINITE);
  }
  waited_ = true;
  DWORD code = 0;
  ::GetExitCodeProcess(process_, &code);
  RunOutcome outcome;
  outcome.status = static_cast<int>(code);
  out_reader_.join();
  err_reader_.join();
  outcome.out = std::move(out_);
  outcome.err = std::move(err_);
  return outcome;
}

RunOutcome run_zandrel(const RunOptions& options) {
  RunningZandrel running(options);
  return running.wait();
}

}  // namespace zandrel::testing
