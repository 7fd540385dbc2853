// The floor as a program of its own, started as zandrel is: in the
// directory that holds the mail tree.
#include "floor.h"

int main(void) { return zandrel_floor_run(".") == 0 ? 0 : 1; }
