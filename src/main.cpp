#include "run/run.h"

int main(int argc, char** argv) { return zandrel::main_entry(argc, argv); }
