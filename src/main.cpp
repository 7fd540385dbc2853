#include "machine.h"
#include "run/run.h"

int main(int argc, char** argv) {
  zandrel::RealMachine real = zandrel::make_real_machine();
  zandrel::Machine machine{*real.files, *real.console, *real.keyboard};
  return zandrel::main_entry(argc, argv, machine);
}
