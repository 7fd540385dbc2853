#include "platform/win32/win32_keyboard.h"

#include <windows.h>

#include <atomic>

namespace zandrel {

namespace {

// The control handler runs on a thread of its own. A Pause is the
// console's own, so none is ever marked.
PendingMarks g_marks;

BOOL WINAPI on_control(DWORD event) {
  switch (event) {
    case CTRL_BREAK_EVENT:
      g_marks.ctrl_break = true;
      return TRUE;
    case CTRL_C_EVENT:
      return TRUE;  // the system's own break checking is off for the run
    default:
      return FALSE;  // closing the console or logging off ends the run
  }
}

// The console's input buffer, opened for the length of one wait; invalid
// when the program has no console.
class ConsoleInput {
 public:
  ConsoleInput()
      : handle_(::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr)) {}
  ~ConsoleInput() {
    if (valid()) ::CloseHandle(handle_);
  }
  ConsoleInput(const ConsoleInput&) = delete;
  ConsoleInput& operator=(const ConsoleInput&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
};

// A key that the keyboard would have put into its buffer: a key going
// down that is not Shift, Ctrl, Alt or a lock key alone.
bool is_key_press(const INPUT_RECORD& record) {
  if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return false;
  switch (record.Event.KeyEvent.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return false;
    default:
      return true;
  }
}

}  // namespace

Win32Keyboard::Win32Keyboard() : Keyboard(g_marks) {}

Win32Keyboard::~Win32Keyboard() { remove(); }

void Win32Keyboard::install() {
  if (installed_) return;
  g_marks.ctrl_break = false;
  ::SetConsoleCtrlHandler(on_control, TRUE);
  installed_ = true;
}

void Win32Keyboard::remove() {
  if (!installed_) return;
  ::SetConsoleCtrlHandler(on_control, FALSE);
  installed_ = false;
}

bool Win32Keyboard::take_break() { return g_marks.ctrl_break.exchange(false); }

bool Win32Keyboard::take_pause() { return false; }

void Win32Keyboard::await_key(bool break_ends) {
  ConsoleInput input;
  if (!input.valid()) return;  // nobody to press a key
  for (;;) {
    if (break_ends && take_break()) return;
    const DWORD ready = ::WaitForSingleObject(input.handle(), 50);
    if (ready == WAIT_FAILED) return;
    if (ready != WAIT_OBJECT_0) continue;
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!::ReadConsoleInputW(input.handle(), &record, 1, &got)) return;
    if (got == 1 && is_key_press(record)) return;
  }
}

void Win32Keyboard::hold_for_key() { await_key(true); }

void Win32Keyboard::wait_for_key() { await_key(false); }

void Win32Keyboard::discard_type_ahead() {
  ConsoleInput input;
  if (input.valid()) ::FlushConsoleInputBuffer(input.handle());
}

void Win32Keyboard::short_wait() { ::Sleep(200); }

}  // namespace zandrel
