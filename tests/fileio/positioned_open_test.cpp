// Opening a message file for positioned writing: the fallback from reading
// and writing down to reading only, the vanished file, and the numbers of
// what cannot be opened, over the memory host.
#include <gtest/gtest.h>

#include <functional>

#include "fileio/channels.h"
#include "support/memory_files.h"
#include "support/faulty_file_services.h"
#include "support/host_fixture.h"
#include "support/null_console.h"

namespace zandrel {
namespace {

using namespace testing;

// Runs each case on a fresh memory disk through services that can be made to fail, opens channel 3
// and checks one of three outcomes. Raised numbers are compared exactly, with 0 standing for
// nothing raised.
TEST(PositionedOpen, FallsBackToLessAccessAndNamesWhatCannotBeOpened) {
  enum class Expect { open, gone, raises };
  const struct {
    const char* what;
    std::function<void(MemoryFileSystem&, FaultyFileServices&)> prepare;
    const char* full_path;
    Expect expect;
    int number;  // raised by the open, or by a write once open
  } cases[] = {
      {"writable", [](MemoryFileSystem&, FaultyFileServices&) {}, "C:\\NET\\1.MSG", Expect::open, 0},
      {"read-write refused once", [](MemoryFileSystem&, FaultyFileServices& f) {
         // One refusal must not end the open, nor cost the right to write: the 0 in this row also
         // covers the later write of X, so the access tried next still has to allow writing.
         f.fail(FakeCall::open, HostFailure::access_denied);
       }, "C:\\NET\\1.MSG", Expect::open, 0},
      {"read-only: opened for reading, the write refused",
       [](MemoryFileSystem& m, FaultyFileServices&) { m.set_read_only("/net/1.msg"); },
       "C:\\NET\\1.MSG", Expect::open, 75},
      {"locked by another process", [](MemoryFileSystem& m, FaultyFileServices&) {
         m.lock_by_another("/net/1.msg", LockKind::exclusive);
       }, "C:\\NET\\1.MSG", Expect::raises, 70},
      {"deleted since the listing", [](MemoryFileSystem&, FaultyFileServices&) {}, "C:\\NET\\2.MSG",
       Expect::gone, 0},
      {"directory missing", [](MemoryFileSystem&, FaultyFileServices&) {}, "C:\\OLD\\1.MSG",
       Expect::raises, 76},
      {"a directory", [](MemoryFileSystem& m, FaultyFileServices&) { m.add_directory("/net/d.msg"); },
       "C:\\NET\\D.MSG", Expect::raises, 75},
      {"no free handle", [](MemoryFileSystem&, FaultyFileServices& f) {
         // Injected by the same call as the access refusal above, which the open survives. Here
         // the open must raise, so running out of handles is no reason to try again with less
         // access.
         f.fail(FakeCall::open, HostFailure::no_free_handle);
       }, "C:\\NET\\1.MSG", Expect::raises, 75},
      {"drive not ready", [](MemoryFileSystem&, FaultyFileServices& f) {
         f.fail(FakeCall::open, HostFailure::drive_not_ready);
       }, "C:\\NET\\1.MSG", Expect::raises, 71},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFiles memory;
    memory.disk.add_file("/net/1.msg", std::string(200, 'm'));
    FaultyFileServices faulty(memory.files);
    // The message file has to exist by now, since several cases mark or lock it by name, and the
    // faults must be set before the open below.
    c.prepare(memory.disk, faulty);
    CapturingConsole console;
    Channels channels(faulty, console);
    Opened opened = Opened::gone;
    const int number = raised_by([&] { opened = channels.open_for_positioned(c.full_path, 3); });
    switch (c.expect) {
      case Expect::open:
        ASSERT_EQ(number, 0);
        EXPECT_EQ(opened, Opened::open);
        EXPECT_EQ(raised_by([&] {
                    channels.seek(3, 179);
                    channels.write(3, "X");
                  }),
                  c.number);
        break;
      case Expect::gone:
        EXPECT_EQ(number, 0);
        EXPECT_EQ(opened, Opened::gone);
        EXPECT_FALSE(channels.is_open(3));
        // Opening a name that has vanished must not create it, or a deleted message would come
        // back as an empty file.
        EXPECT_FALSE(memory.disk.exists("/net/2.MSG"));
        break;
      case Expect::raises:
        EXPECT_EQ(number, c.number);
        // An open that raises must leave channel 3 free, not half taken.
        EXPECT_FALSE(channels.is_open(3));
        break;
    }
  }
}

TEST(PositionedOpen, ChannelInUseGives55AndOpensNothing) {
  MemoryFiles memory;
  memory.disk.add_file("/net/1.msg", "x");
  FaultyFileServices faulty(memory.files);
  CapturingConsole console;
  Channels channels(faulty, console);
  ASSERT_EQ(channels.open_for_positioned("C:\\NET\\1.MSG", 3), Opened::open);
  EXPECT_EQ(raised_by([&] { channels.open_for_positioned("C:\\NET\\1.MSG", 3); }), 55);
  // The one call recorded belongs to the first open. The second is refused because of its channel
  // number before it reaches the file services.
  EXPECT_EQ(faulty.calls().size(), 1u);
}

}  // namespace
}  // namespace zandrel
