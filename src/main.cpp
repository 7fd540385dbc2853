/*
 * Hands the arguments straight on; the result becomes the exit status.
 */
#include "machine.h"

int main(int argc, char** argv) { return zandrel::main_on_this_machine(argc, argv); }
