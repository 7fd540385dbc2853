// The run: one straight pass from CONFIG.DOG to the flagged message files,
// and its report.
#pragma once

#include "base/run_mode.h"
#include "platform/console.h"
#include "platform/host_files.h"
#include "platform/keyboard.h"

namespace zandrel {

struct Host {
  HostFiles& files;
  Console& console;
  Keyboard& keyboard;
};

// Runs once over `host` and gives the exit status: 0 after a normal end and
// after a user interrupt, the error number after the error line.
int run(Host& host, RunMode mode = RunMode::flag);

// The program's entry: the real host, and the few arguments it looks at.
int main_entry(int argc, char** argv);

}  // namespace zandrel
