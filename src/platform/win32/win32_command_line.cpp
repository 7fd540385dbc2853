#include "platform/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win32/win32_text.h"

namespace zandrel {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // The C runtime split the command line after it went through the ANSI
  // code page, where an en dash is the byte 0x96, a minus sign the - of an
  // option and a figure dash '?'. The same line split from its wide form
  // keeps what the user typed; where the two splittings disagree on the
  // count, the C runtime's stands.
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  if (count == argc) {
    for (int i = 1; i < count; ++i) arguments[i - 1] = win32::utf8_from_wide(wide[i]);
  }
  ::LocalFree(wide);
  return arguments;
}

const HostUsage& host_usage() {
  static const HostUsage usage{
      "                 (it names a file that another program holds deny-write\n"
      "                 or has locked shared, which a run could not flag)\n",
      "Drives:\n"
      "  Windows' own drive letters; the current drive and folder are those of\n"
      "  the command prompt\n"
      "  ZANDREL_DRIVE_<L>  a folder made the root of drive L: in place of\n"
      "                     Windows' own (L from A to Z)\n",
      "Keys while it runs:\n"
      "  Ctrl-Break  breaks the run\n"
      "  Pause       the console's own: it holds the output until a key\n"
      "  Ctrl-C      does nothing\n",
      "Ctrl-Break",
      "README.txt, beside zandrel.exe, tells the whole of it.\n",
  };
  return usage;
}

}  // namespace zandrel
