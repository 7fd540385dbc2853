// Runs the built zandrel as a user would: in a directory, with an
// environment of its own, standard output and error captured. On Windows a
// run that asks for a closed stream, a file size limit, a pipe reader,
// another standard output or another user is refused: those are Linux's.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zandrel::testing {

struct RunOutcome {
  std::string out;
  std::string err;
  int status = -1;     // the exit status, or -1 when a signal ended it
  int signal = 0;
};

struct RunOptions {
  std::string directory;
  std::map<std::string, std::string> environment;  // added to a clean one
  std::vector<std::string> arguments;  // in UTF-8, for a host whose command line is wide
  bool new_session = true;  // no controlling terminal
  std::vector<int> closed_streams;    // of 0, 1 and 2: closed, not redirected
  std::optional<std::uint64_t> file_size_limit;  // RLIMIT_FSIZE, in bytes
  // A shell command that reads standard output through a pipe ("head -c 5");
  // the exit status is then zandrel's, or 128 + the signal that ended it.
  std::string piped_into;
  std::string standard_output;  // a file to write to instead ("/dev/full")
  bool output_to_closed_pipe = false;  // a pipe whose reading end is closed
  // A pipe that does not wait, full already, and that nobody reads.
  bool output_to_full_pipe = false;
  std::optional<std::uint64_t> open_file_limit;  // RLIMIT_NOFILE
  // A file the run is started holding a lock on, through a descriptor it
  // inherits: an exclusive flock, as from `flock --no-fork FILE zandrel`,
  // or a record lock that the process took before it became zandrel.
  std::string inherited_lock;
  enum class Inherited { flock_exclusive, record_shared, record_exclusive };
  Inherited inherited_kind = Inherited::flock_exclusive;
  // A program that starts zandrel in its stead, its words before zandrel's
  // own ({"/usr/bin/unshare", "--pid", "--fork", "--mount-proc"}).
  std::vector<std::string> started_through;
  std::optional<std::uint32_t> user;  // run as this user id (and its own group)
  // `directory`, empty, removed once the run stands in it, before zandrel
  // starts there.
  bool directory_removed = false;
  // A run that has not ended this long after it started is hung: the test
  // fails, on Linux naming what each of its processes was waiting in, and
  // the run is killed. Far beyond any run's length, under an emulator and
  // on a loaded machine too: a guard, not a measure.
  std::chrono::milliseconds hung_after = std::chrono::seconds(60);
};

RunOutcome run_zandrel(const RunOptions& options);

// The program the whole-run tests run.
std::string zandrel_binary();
// How it is started: the emulator's words first where the tests of a cross
// build run under one (qemu-user), then the program.
std::vector<std::string> zandrel_command();
// Whether a user with no rights of its own could start it: every directory
// above it searchable and the file executable by others.
bool runnable_by_any_user();

// Starts zandrel without waiting; standard output and error go to pipes
// that this process drains, so that no limit on the run's own files can
// keep them from being captured. The run is a process group of its own:
// whatever it started ends with it, and is killed with it when the test
// ends first.
class RunningZandrel {
 public:
  explicit RunningZandrel(const RunOptions& options);
  ~RunningZandrel();
  int pid() const { return pid_; }
  void signal(int number) const;
  // Whether the run has ended by now or ends within `limit`; a run that
  // would hang is killed by the destructor.
  bool ends_within(std::chrono::milliseconds limit);
  // The run's end, within its `hung_after`; a hung run ends killed, with
  // signal 9, and a test failure.
  RunOutcome wait();

 private:
  void end_the_rest();
  int reap();

  int pid_ = -1;
  void* process_ = nullptr;  // where the host names a process by a handle
  int pidfd_ = -1;           // where the host lets a process be waited for with a bound
  std::chrono::milliseconds hung_after_;
  std::chrono::steady_clock::time_point hung_at_;
  // Until when the readers wait for the streams' end, in the steady clock's
  // ticks: for ever while the run runs.
  std::atomic<std::chrono::steady_clock::rep> read_until_{
      std::chrono::steady_clock::time_point::max().time_since_epoch().count()};
  std::string out_;
  std::string err_;
  std::thread out_reader_;
  std::thread err_reader_;
  bool waited_ = false;
  bool ended_ = false;        // its end seen, the process not yet reaped
  std::optional<int> raw_;    // the raw status, once reaped
};

}  // namespace zandrel::testing
