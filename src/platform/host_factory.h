// The real host of the system the program was built for.
#pragma once

#include <memory>

#include "platform/console.h"
#include "platform/host_files.h"
#include "platform/keyboard.h"

namespace zandrel {

struct RealHost {
  std::unique_ptr<HostFiles> files;
  std::unique_ptr<Console> console;
  std::unique_ptr<Keyboard> keyboard;
};

// The file services, console and keyboard of this process, read from its
// environment and working directory.
RealHost make_real_host();

}  // namespace zandrel
