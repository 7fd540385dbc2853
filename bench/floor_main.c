// The floor as a program of its own, started as zandrel is: in the
// directory that holds the mail tree. "bare" asks for the visible work
// alone.
#include <string.h>

#include "floor.h"

int main(int argc, char** argv) {
  const enum ZandrelFloorWork work =
      argc > 1 && strcmp(argv[1], "bare") == 0 ? ZANDREL_FLOOR_BARE : ZANDREL_FLOOR_SAFE;
  return zandrel_floor_run(".", 1, work) == 0 ? 0 : 1;
}
