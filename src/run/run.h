// The run: one straight pass from CONFIG.DOG to the flagged message files,
// and its report.
#pragma once

#include "base/run_mode.h"
#include "platform/console.h"
#include "dos/file_services.h"
#include "platform/keyboard.h"

namespace zandrel {

// What the run works with: the file services, the console and the keyboard
// of the machine it runs on, real or made for a test.
struct Machine {
  FileServices& files;
  Console& console;
  Keyboard& keyboard;
};

// Runs once on `machine` and gives the exit status: 0 after a normal end
// and after a user interrupt, the error number after the error line.
int run(Machine& machine, RunMode mode = RunMode::flag);

// The program's entry on `machine`, the real one that main gives: the few
// arguments it looks at, then the run they ask for. Gives the exit status.
int main_entry(int argc, char** argv, Machine& machine);

}  // namespace zandrel
