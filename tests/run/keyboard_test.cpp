// Ctrl-Break, Pause and Ctrl-C against the built program. CONFIG.DOG is a
// named pipe that the test holds open for writing, so the run waits in its
// reads while the test sends keys or signals, and goes on when the test
// closes the pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/host_abilities.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// The writing end of CONFIG.DOG, held open from before the run starts: a
// pipe with nobody writing to it reads as empty.
class ConfigPipe {
 public:
  explicit ConfigPipe(const TempTree& tree) : path_(tree / "CONFIG.DOG") {
    ::unlink(path_.c_str());
    refusal_ = make_named_pipe(path_);
    if (!refusal_.empty()) return;
    // A writer opens, and writes, only while there is a reader: the test
    // holds one of its own that reads nothing, until the run has its own.
    reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~ConfigPipe() {
    close();
    if (reader_ >= 0) ::close(reader_);
  }
  // Empty when the pipe was made; else why not (exFAT has no named pipes).
  const std::string& refusal() const { return refusal_; }

  bool connect() const { return fd_ >= 0; }
  // Whether the run has read all that was written, within 10 s: it is then
  // past its start, its keys heeded, and waits for more.
  bool read_by_the_run() const {
    for (int tries = 0; tries < 1000; ++tries) {
      int waiting = 0;
      if (::ioctl(fd_, FIONREAD, &waiting) != 0) return false;
      if (waiting == 0) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  void write(const std::string& bytes) {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  int reader_ = -1;
  std::string refusal_;
  int fd_ = -1;
};

// Starts the run on the pipe, sends `signal` while it reads, then lets it go.
RunOutcome run_with_signal(const TempTree& tree, ConfigPipe& pipe, int signal) {
  RunningZandrel running(options_in(tree));
  EXPECT_TRUE(pipe.connect());
  pipe.write("MAIL C:\\NET\\\r\n");
  EXPECT_TRUE(pipe.read_by_the_run());
  running.signal(signal);
  std::this_thread::sleep_for(100ms);
  pipe.close();
  return running.wait();
}

// A signal while the run waits in its first read, with standard output a
// file: Ctrl-Break ends the run at the next check point, and nothing follows
// "*Break*" and no key is awaited; Ctrl-C does nothing, nor does a Pause
// without a terminal to wait for a key on.
TEST(Keyboard, EachKeyWithoutATerminal) {
  const struct {
    const char* what;
    int signal;
    bool broken;
  } cases[] = {
      {"Ctrl-Break", SIGQUIT, true},
      {"Ctrl-C", SIGINT, false},
      {"Pause", SIGTSTP, false},
  };
  for (const auto& c : cases) {
    TempTree tree;
    mail_setup(tree, {"1.MSG"});
    ConfigPipe pipe(tree);
    if (!pipe.refusal().empty()) GTEST_SKIP() << pipe.refusal();
    SCOPED_TRACE(c.what);
    RunOutcome outcome = run_with_signal(tree, pipe, c.signal);
    EXPECT_EQ(outcome.out, c.broken ? std::string("*Break*") : flagged_report("1.MSG"));
    EXPECT_EQ(outcome.status, 0);
    std::string bytes = patterned_bytes(500);
    if (!c.broken) bytes[179] = 'X';
    EXPECT_EQ(tree.read("net/1.MSG"), bytes);
  }
}

// A CONFIG.DOG that is a named pipe whose writer writes no more keeps the
// run waiting in the middle of its first line; a Ctrl-Break must end the
// wait. The time limit only keeps a run that hangs from holding the suite.
TEST(Keyboard, CtrlBreakEndsAWaitForAPipeThatWritesNoMore) {
  TempTree tree;
  mail_setup(tree, {"1.MSG"});
  ConfigPipe pipe(tree);
  if (!pipe.refusal().empty()) GTEST_SKIP() << pipe.refusal();
  ASSERT_TRUE(pipe.connect());
  RunningZandrel running(options_in(tree));
  // The start of a line that never ends: read, the run waits for the rest.
  pipe.write("; the mail system");
  ASSERT_TRUE(pipe.read_by_the_run());
  running.signal(SIGQUIT);
  ASSERT_TRUE(running.ends_within(10s)) << "the break did not end the wait";
  const RunOutcome outcome = running.wait();
  EXPECT_EQ(outcome.out, "*Break*");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(tree.read("net/1.MSG"), patterned_bytes(500));
}

// Nobody writes to a CONFIG.DOG that is a named pipe: the run does not wait
// for a writer in its open, where no key could end the wait, and reads it
// as an empty file. The time limit only keeps a run that hangs from
// holding the suite.
TEST(Keyboard, APipeThatNobodyWritesToReadsAsAnEmptyFile) {
  TempTree tree;
  mail_setup(tree, {"1.MSG"});
  std::filesystem::remove(tree / "CONFIG.DOG");
  if (std::string refused = make_named_pipe(tree / "CONFIG.DOG"); !refused.empty()) {
    GTEST_SKIP() << refused;
  }
  RunningZandrel running(options_in(tree));
  ASSERT_TRUE(running.ends_within(20s)) << "the run waits for a writer";
  const RunOutcome outcome = running.wait();
  EXPECT_EQ(outcome.status, 62);
  EXPECT_EQ(outcome.out, "Error: 62 \r\n");
  EXPECT_EQ(outcome.err, "zandrel: Input past end of file: C:\\CONFIG.DOG (" + (tree / "CONFIG.DOG") +
                             "): the file is empty\n");
  EXPECT_EQ(tree.read("net/1.MSG"), patterned_bytes(500));
}

// A CONFIG.DOG that never ends its line (a link to /dev/zero: NUL bytes,
// which the reader drops) keeps the reader gathering one line for ever; a
// Ctrl-Break must still end the run.
TEST(Keyboard, CtrlBreakEndsARunStuckInALineThatNeverEnds) {
  TempTree tree;
  mail_setup(tree, {"1.MSG"});
  std::filesystem::remove(tree / "CONFIG.DOG");
  if (std::string refused = make_symbolic_link("/dev/zero", tree / "CONFIG.DOG"); !refused.empty()) {
    GTEST_SKIP() << refused;
  }
  RunningZandrel running(options_in(tree));
  // Let the run get well into the line before the break.
  EXPECT_FALSE(running.ends_within(200ms));
  running.signal(SIGQUIT);
  ASSERT_TRUE(running.ends_within(10s)) << "the break was not honoured";
  const RunOutcome outcome = running.wait();
  EXPECT_EQ(outcome.out, "*Break*");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(tree.read("net/1.MSG"), patterned_bytes(500));
  EXPECT_FALSE(tree.exists("DIRFILE"));
}

// The run on a pseudo-terminal: standard input and output are the terminal.
class TerminalRun {
 public:
  explicit TerminalRun(const TempTree& tree) {
    // Made before the fork, as RunningZandrel makes them.
    std::string drive = "ZANDREL_DRIVE_C=" + tree.path();
    char* envp[] = {drive.data(), nullptr};
    std::vector<std::string> command = zandrel_command();
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (::chdir(tree.path().c_str()) == 0) ::execve(argv[0], argv.data(), envp);
      ::_exit(127);
    }
    ::tcgetattr(master_, &before_);
  }
  ~TerminalRun() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
  }

  void type(const std::string& keys) {
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      ADD_FAILURE() << "the keys could not be typed";
    }
  }

  // Reads what the terminal shows until `text` has appeared or 10 s passed.
  bool read_until(const std::string& text) {
    for (int rounds = 0; rounds < 200; ++rounds) {
      if (screen_.find(text) != std::string::npos) return true;
      pollfd ready{master_, POLLIN, 0};
      if (::poll(&ready, 1, 50) > 0) {
        char buffer[256];
        ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got <= 0) return screen_.find(text) != std::string::npos;
        screen_.append(buffer, static_cast<std::size_t>(got));
      }
    }
    return false;
  }

  bool running() {
    int raw = 0;
    return ::waitpid(pid_, &raw, WNOHANG) == 0;
  }

  // The run's exit status; a run that has not ended a minute on fails the
  // test and is killed, so that it cannot hold the suite.
  int wait() {
    read_until("\x01never");  // drain until the terminal closes
    for (int rounds = 0; rounds < 600; ++rounds) {
      int raw = 0;
      if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
        waited_ = true;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      }
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "the run at the terminal did not end: " << screen_;
    return -1;
  }

  bool settings_put_back() {
    termios after{};
    ::tcgetattr(master_, &after);
    const tcflag_t kept = ICANON | ECHO | ISIG;
    return (after.c_lflag & kept) == (before_.c_lflag & kept);
  }

  const std::string& screen() const { return screen_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool waited_ = false;
  termios before_{};
  std::string screen_;
};

// Types `key` at the terminal while the run reads CONFIG.DOG, then lets the
// run go on.
bool press_while_reading(ConfigPipe& pipe, TerminalRun& terminal, const std::string& key) {
  if (!pipe.connect()) return false;
  pipe.write("MAIL C:\\NET\\\r\n");
  if (!pipe.read_by_the_run()) return false;
  terminal.type(key);
  std::this_thread::sleep_for(100ms);
  pipe.close();
  return true;
}

TEST(Keyboard, CtrlBreakAtATerminalWaitsForOneKey) {
  TempTree tree;
  mail_setup(tree, {"1.MSG"});
  ConfigPipe pipe(tree);
  if (!pipe.refusal().empty()) GTEST_SKIP() << pipe.refusal();
  TerminalRun terminal(tree);
  ASSERT_TRUE(press_while_reading(pipe, terminal, "\x1c"));  // Ctrl-\ //
  ASSERT_TRUE(terminal.read_until("Hit any key to return to system")) << terminal.screen();
  // The terminal itself may echo the key as ^\ first.
  const std::string& screen = terminal.screen();
  EXPECT_LT(screen.find("*Break*"), screen.find("Hit any key")) << screen;
  EXPECT_EQ(screen.find("Zandrel"), std::string::npos) << screen;
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(terminal.running());
  terminal.type("k");
  EXPECT_EQ(terminal.wait(), 0);
  EXPECT_TRUE(terminal.settings_put_back());
  EXPECT_EQ(tree.read("net/1.MSG"), patterned_bytes(500));
}

TEST(Keyboard, PauseAtATerminalHoldsUntilAKey) {
  TempTree tree;
  mail_setup(tree, {"1.MSG"});
  ConfigPipe pipe(tree);
  if (!pipe.refusal().empty()) GTEST_SKIP() << pipe.refusal();
  TerminalRun terminal(tree);
  ASSERT_TRUE(press_while_reading(pipe, terminal, "\x1a"));  // Ctrl-Z
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(terminal.running());
  EXPECT_EQ(terminal.screen().find("Zandrel"), std::string::npos);
  EXPECT_EQ(tree.read("net/1.MSG"), patterned_bytes(500));
  terminal.type("k");
  ASSERT_TRUE(terminal.read_until("All Messages Now Flagged.")) << terminal.screen();
  EXPECT_EQ(terminal.wait(), 0);
  EXPECT_TRUE(terminal.settings_put_back());
  EXPECT_EQ(tree.read("net/1.MSG")[179], 'X');
}

}  // namespace
}  // namespace zandrel
