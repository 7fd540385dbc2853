/*
 * Calls run() with the given file services, a capturing console and a fake keyboard, then gathers
 * what they recorded; the interrupted run wraps real services and takes the same path.
 */
#include "support/in_process.h"

#include <gtest/gtest.h>

#include "run/run.h"
#include "support/fake_keyboard.h"
#include "support/faulty_file_services.h"
#include "support/host_fixture.h"
#include "support/null_console.h"

namespace zandrel::testing {

InProcessOutcome run_over(FileServices& files, RunMode mode) {
  CapturingConsole console;
  FakeKeyboard keyboard;
  Machine machine{files, console, keyboard};
  const int status = run(machine, mode);
  return {status, console.out, console.err, keyboard.installed};
}

InProcessOutcome run_with_neighbour(const TempTree& tree, const std::string& directory,
                                    const std::string& moment,
                                    const std::function<void()>& neighbour) {
  auto real = real_files_for(tree, directory);
  FaultyFileServices watched(*real);
  // Armed before the run starts, since the moment may be its first host call.
  watched.act_at(moment, neighbour);
  InProcessOutcome outcome = run_over(watched);
  // A missed moment is recorded as a failure, yet the outcome still reaches the caller.
  EXPECT_TRUE(watched.acted()) << "the run never reached " << moment;
  return outcome;
}

}  // namespace zandrel::testing
