// Holds a file the way another Windows program may: opened with no sharing,
// opened deny-write, opened for reading with every sharing, deletion too, or
// locked with LockFileEx, shared or exclusive, the whole file or the one byte
// at 179 that a run writes. Prints
// "ready" once it holds the file, "refused N" with the Win32 error when it
// cannot, and holds until its standard input is closed.
//
//   win32_share_holder deny-all|deny-write|share-delete|lock-exclusive|lock-shared|lock-byte-179 PATH
#include <windows.h>

#include <cstdio>
#include <string_view>

namespace {

int refused() {
  std::printf("refused %lu\n", ::GetLastError());
  std::fflush(stdout);
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const std::wstring_view mode = argv[1];
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  DWORD access = GENERIC_READ | GENERIC_WRITE;
  if (mode == L"deny-all") {
    share = 0;
  } else if (mode == L"deny-write") {
    share = FILE_SHARE_READ;
    access = GENERIC_READ;
  } else if (mode == L"share-delete") {
    share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    access = GENERIC_READ;
  } else if (mode != L"lock-exclusive" && mode != L"lock-shared" && mode != L"lock-byte-179") {
    return 2;
  }
  HANDLE file = ::CreateFileW(argv[2], access, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return refused();
  if (mode.rfind(L"lock-", 0) == 0) {
    const bool one_byte = mode == L"lock-byte-179";
    OVERLAPPED where{};
    if (one_byte) where.Offset = 179;
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY |
                        (mode != L"lock-shared" ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (!::LockFileEx(file, flags, 0, one_byte ? 1 : MAXDWORD, one_byte ? 0 : MAXDWORD, &where)) {
      return refused();
    }
  }
  std::printf("ready\n");
  std::fflush(stdout);
  char byte = 0;
  DWORD got = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got > 0) {
  }
  ::CloseHandle(file);
  return 0;
}
