// The entry each failed call of a host's files and directories names, from
// where the object was opened, on the POSIX host (its system calls made to
// fail at the seam) and on the memory host (its fault points) alike: the
// DOS rules above them take the path from the failure as it comes.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_syscalls.h"
#include "support/memory/memory_file_system.h"
#include "support/temp_tree.h"

namespace zandrel {
namespace {

using Call = MemoryFileSystem::Call;
using posix::Syscall;

// A host's file system, the directory net/ opened through its working
// directory, and net/1.MSG open in it; `top` is the working directory's
// path. net/ has been renamed old/ since.
struct Opened {
  HostFileSystem& host;
  HostDirectory& net;
  HostFile& file;
  std::string top;
};

HostError failure() { return HostError{HostFailure::hardware_fault, ""}; }

// The entry that a call which was to fail named; a call that succeeded
// names none.
template <class T>
std::string named_by(const HostResult<T>& result) {
  EXPECT_FALSE(result.ok());
  return result.ok() ? std::string("(no failure)") : result.error().host_path;
}

// Each call of the objects fails naming the entry it was about: a name in
// a directory, the directory itself, an open file, a file made without a
// name by the name it is to have; by where the object was opened, never
// where it stands now. Calls that fail on their own (a name that is not
// there, a link that is none) are made to fail by nothing.
TEST(HostObjects, AFailedCallNamesItsEntryAsItWasOpened) {
  const struct {
    const char* what;
    void (*memory)(MemoryFileSystem&);  // what fails it on the memory host
    std::optional<Syscall> call;        // the system call that fails it on POSIX
    const char* on;                     // the name that call is made on
    std::string (*made)(Opened&);
    const char* named;  // below the working directory
  } cases[] = {
      {"the working directory opened",
       [](MemoryFileSystem& d) { d.fail(Call::open_directory, failure(), "/mail"); },
       Syscall::open_directory, "", [](Opened& o) { return named_by(o.host.open_working_directory()); },
       ""},
      {"a drive root opened", [](MemoryFileSystem&) {}, std::nullopt, "",
       [](Opened& o) { return named_by(o.host.open_root(o.top + "/gone")); }, "/gone"},
      {"a directory opened in another",
       [](MemoryFileSystem& d) { d.fail(Call::open_directory, failure(), "sub"); },
       Syscall::open_directory, "sub", [](Opened& o) { return named_by(o.net.open_directory("sub")); },
       "/net/sub"},
      {"the directory described",
       [](MemoryFileSystem& d) { d.fail(Call::describe, failure(), "/mail/old"); }, Syscall::stat, "",
       [](Opened& o) { return named_by(o.net.describe()); }, "/net"},
      {"the directory read", [](MemoryFileSystem& d) { d.fail(Call::read_directory, failure()); },
       Syscall::read_directory, "",
       [](Opened& o) {
         return named_by(o.net.read([](std::string_view) { return true; }, HostDirectory::Facts::no));
       },
       "/net"},
      {"the room on its medium", [](MemoryFileSystem& d) { d.fail(Call::room, failure()); },
       Syscall::free_space, "", [](Opened& o) { return named_by(o.net.room()); }, "/net"},
      {"a name to be made where the user may not",
       [](MemoryFileSystem& d) { d.deny_writing("/mail/old"); }, Syscall::access, "",
       [](Opened& o) { return named_by(o.net.may_change("DIRFILE")); }, "/net/DIRFILE"},
      {"an entry described", [](MemoryFileSystem& d) { d.fail(Call::describe, failure(), "2.MSG"); },
       Syscall::stat, "2.MSG", [](Opened& o) { return named_by(o.net.describe("2.MSG")); },
       "/net/2.MSG"},
      {"a link read that is none", [](MemoryFileSystem&) {}, std::nullopt, "",
       [](Opened& o) { return named_by(o.net.link_target("2.MSG")); }, "/net/2.MSG"},
      {"an entry opened", [](MemoryFileSystem& d) { d.fail(Call::open, failure(), "2.MSG"); },
       Syscall::open, "2.MSG",
       [](Opened& o) {
         return named_by(o.net.open("2.MSG", Access::read, Links::not_followed, Blocking::never));
       },
       "/net/2.MSG"},
      {"an entry looked at that is not there", [](MemoryFileSystem&) {}, std::nullopt, "",
       [](Opened& o) { return named_by(o.net.look_at("gone", Links::not_followed)); }, "/net/gone"},
      {"a name removed", [](MemoryFileSystem& d) { d.fail(Call::remove, failure(), "2.MSG"); },
       Syscall::unlink, "2.MSG", [](Opened& o) { return named_by(o.net.remove("2.MSG")); },
       "/net/2.MSG"},
      {"a name removed through a file", [](MemoryFileSystem& d) { d.fail(Call::remove, failure()); },
       Syscall::unlink, "1.MSG", [](Opened& o) { return named_by(o.net.remove("1.MSG", o.file)); },
       "/net/1.MSG"},
      {"a read-only attribute set", [](MemoryFileSystem&) {}, std::nullopt, "",
       [](Opened& o) { return named_by(o.net.set_read_only("2.MSG", HostDirectory::ReadOnly::set)); },
       "/net/2.MSG"},
      {"a file made without a name",
       [](MemoryFileSystem& d) { d.fail(Call::create, failure(), "/mail/old"); }, Syscall::unnamed, "",
       [](Opened& o) { return named_by(o.net.create_unnamed("DIRFILE", Sharing{})); },
       "/net/DIRFILE"},
      {"a file made without a name, then named",
       [](MemoryFileSystem& d) { d.fail(Call::create, failure(), "DIRFILE"); }, Syscall::link, "",
       [](Opened& o) {
         auto made = o.net.create_unnamed("DIRFILE", Sharing{});
         if (!made.ok()) return made.error().host_path;
         return named_by(o.net.link(*made.value(), "DIRFILE"));
       },
       "/net/DIRFILE"},
      {"a file made under its name",
       [](MemoryFileSystem& d) { d.fail(Call::create, failure(), "NEW"); }, Syscall::create, "NEW",
       [](Opened& o) { return named_by(o.net.create_new("NEW", Sharing{})); }, "/net/NEW"},
      {"the open file described",
       [](MemoryFileSystem& d) { d.fail(Call::describe, failure(), "1.MSG"); }, Syscall::stat, "",
       [](Opened& o) { return named_by(o.file.describe()); }, "/net/1.MSG"},
      {"the open file locked", [](MemoryFileSystem& d) { d.fail(Call::lock, failure(), "1.MSG"); },
       Syscall::lock, "", [](Opened& o) { return named_by(o.file.lock(LockKind::exclusive)); },
       "/net/1.MSG"},
      {"the open file read", [](MemoryFileSystem& d) { d.fail(Call::read, failure(), "1.MSG"); },
       Syscall::read, "",
       [](Opened& o) {
         char byte = 0;
         return named_by(o.file.read(0, std::span<char>(&byte, 1)));
       },
       "/net/1.MSG"},
      {"the open file written", [](MemoryFileSystem& d) { d.fail(Call::write, failure(), "1.MSG"); },
       Syscall::write, "", [](Opened& o) { return named_by(o.file.write_at(179, "X")); },
       "/net/1.MSG"},
      {"the open file closed", [](MemoryFileSystem& d) { d.fail(Call::close, failure(), "1.MSG"); },
       Syscall::close, "", [](Opened& o) { return named_by(o.file.close()); }, "/net/1.MSG"},
  };
  // The working directory with net/1.MSG, net/2.MSG and net/sub/ in it, net/
  // and 1.MSG opened, and net/ renamed; then `fail` makes the next call
  // fail, and the row's call is made.
  const auto check = [](HostFileSystem& host, const std::string& top, const auto& rename,
                        const auto& fail, const auto& c) {
    auto working = host.open_working_directory();
    ASSERT_TRUE(working.ok());
    auto net = working.value()->open_directory("net");
    ASSERT_TRUE(net.ok());
    auto file = net.value()->open("1.MSG", Access::read_write, Links::not_followed, Blocking::never);
    ASSERT_TRUE(file.ok());
    rename();
    fail();
    Opened opened{host, *net.value(), *file.value(), top};
    EXPECT_EQ(c.made(opened), top + c.named);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      SCOPED_TRACE("the memory host");
      MemoryFileSystem disk("/mail");
      disk.add_file("/mail/net/1.MSG", std::string(200, 'm'));
      disk.add_file("/mail/net/2.MSG", std::string(200, 'm'));
      disk.add_directory("/mail/net/sub");
      check(
          disk, "/mail", [&] { disk.move_tree("/mail/net", "/mail/old"); }, [&] { c.memory(disk); },
          c);
    }
    {
      SCOPED_TRACE("the POSIX host");
      testing::TempTree tree;
      tree.write("net/1.MSG", std::string(200, 'm'));
      tree.write("net/2.MSG", std::string(200, 'm'));
      tree.make_directories("net/sub");
      PosixFileSystem host(tree.path(), false);
      check(
          host, tree.path(), [&] { std::filesystem::rename(tree / "net", tree / "old"); },
          [&] {
            if (c.call) posix::inject_failure(*c.call, EIO, c.on);
          },
          c);
      posix::clear_injected_failures();
    }
  }
}

}  // namespace
}  // namespace zandrel
