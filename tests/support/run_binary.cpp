#include "support/run_binary.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace zandrel::testing {

namespace {

using Clock = std::chrono::steady_clock;

// How often a reader that waits looks whether it is still to wait.
constexpr int kReaderTickMs = 100;
// How long the streams may stay open once the run's processes are gone:
// only a process that left the run's group can hold them then.
constexpr auto kStreamsAfterEnd = std::chrono::seconds(10);

// Reads `fd` to its end into `into`, or until the time in `until` has
// passed, then closes it.
std::thread drain(int fd, std::string& into, const std::atomic<Clock::rep>& until) {
  return std::thread([fd, &into, &until] {
    const auto given_up = [&until] { return Clock::now().time_since_epoch().count() >= until.load(); };
    char buffer[4096];
    for (;;) {
      pollfd ready{fd, POLLIN, 0};
      const int polled = ::poll(&ready, 1, kReaderTickMs);
      if (polled < 0 && errno != EINTR) break;
      if (polled > 0) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
          into.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
          break;
        }
      }
      if (given_up()) break;
    }
    ::close(fd);
  });
}

// Waits for `pid`, a child, to end, until `until`; whether it has. The
// child is left to be reaped, so that its number, and its group's, stay
// its own until then. A process descriptor (`pidfd`) wakes the wait as the
// child ends; without one it looks now and then.
bool ends_by(int pid, int pidfd, Clock::time_point until) {
  for (;;) {
    siginfo_t ended{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == -1) {
      if (errno == EINTR) continue;
      throw std::runtime_error("the run is not this process's child");
    }
    if (ended.si_pid == pid) return true;
    const auto now = Clock::now();
    if (now >= until) return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    if (pidfd >= 0) {
      pollfd ready{pidfd, POLLIN, 0};
      ::poll(&ready, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 60'000)));
    } else {
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
    }
  }
}

std::string first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Each process of the session `session`: its number, name and state, the
// kernel function it waits in and the system call it is in.
std::string processes_of(int session) {
  std::string told;
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", failed)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = first_line("/proc/" + pid + "/stat");
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) continue;
    char state = '?';
    int parent = 0;
    int group = 0;
    int its_session = 0;
    if (std::sscanf(stat.c_str() + name_end + 1, " %c %d %d %d", &state, &parent, &group, &its_session) != 4 ||
        its_session != session) {
      continue;
    }
    std::string syscall = first_line("/proc/" + pid + "/syscall");
    syscall = syscall.substr(0, syscall.find(' '));
    told += "\n  " + stat.substr(0, name_end + 1) + " " + state + ", waiting in " +
            first_line("/proc/" + pid + "/wchan") + ", system call " + syscall;
  }
  return told.empty() ? " none left" : told;
}

}  // namespace

RunningZandrel::RunningZandrel(const RunOptions& options) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
  for (const auto& [name, value] : options.environment) {
    environment.push_back(name + "=" + value);
  }
  std::vector<std::string> arguments = zandrel_command();
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  arguments.insert(arguments.begin(), options.started_through.begin(), options.started_through.end());
  if (!options.piped_into.empty()) {
    // bash reports the status of the pipeline's first command, and 128 plus
    // the signal when one ended it.
    arguments.insert(arguments.begin(),
                     {"/bin/bash", "-c",
                      "\"$@\" | " + options.piped_into + "; exit ${PIPESTATUS[0]}", "bash"});
  }
  // Made before the fork: the child allocates nothing, as another thread of
  // this process may hold the allocator's lock.
  std::vector<char*> argv;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    if (options.new_session) ::setsid();
    int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::dup2(in, 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    // Nothing of the test's own is handed down, as a shell starts a program.
    ::close_range(3, ~0U, 0);
    if (options.output_to_closed_pipe) {
      int closed[2];
      if (::pipe(closed) != 0) ::_exit(124);
      ::close(closed[0]);
      ::dup2(closed[1], 1);
      ::close(closed[1]);
    }
    if (options.output_to_full_pipe) {
      int full[2];
      if (::pipe2(full, O_NONBLOCK) != 0) ::_exit(124);
      const std::string block(4096, 'p');
      while (::write(full[1], block.data(), block.size()) > 0) {
      }
      while (::write(full[1], block.data(), 1) > 0) {
      }
      ::dup2(full[1], 1);
      ::close(full[1]);
    }
    if (!options.standard_output.empty()) {
      const int out = ::open(options.standard_output.c_str(), O_WRONLY | O_CLOEXEC);
      if (out >= 0) ::dup2(out, 1);
    }
    if (::chdir(options.directory.c_str()) != 0) ::_exit(126);
    if (options.directory_removed && ::rmdir(options.directory.c_str()) != 0) ::_exit(122);
    if (options.user) {
      const gid_t group = static_cast<gid_t>(*options.user);
      if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(*options.user) != 0) {
        ::_exit(125);
      }
    }
    for (int fd : options.closed_streams) ::close(fd);
    if (options.file_size_limit) {
      const rlimit limit{*options.file_size_limit, *options.file_size_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (!options.inherited_lock.empty()) {
      using Inherited = RunOptions::Inherited;
      const int held = ::open(options.inherited_lock.c_str(),
                              options.inherited_kind == Inherited::flock_exclusive ? O_RDONLY : O_RDWR);
      if (held < 0) ::_exit(123);
      if (options.inherited_kind == Inherited::flock_exclusive) {
        if (::flock(held, LOCK_EX | LOCK_NB) != 0) ::_exit(123);
      } else {
        // A record lock belongs to the process, and stays through exec.
        struct flock lock {};
        lock.l_type = options.inherited_kind == Inherited::record_shared ? F_RDLCK : F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(held, F_SETLK, &lock) != 0) ::_exit(123);
      }
    }
    if (options.open_file_limit) {
      const rlimit limit{*options.open_file_limit, *options.open_file_limit};
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  hung_after_ = options.hung_after;
  hung_at_ = Clock::now() + hung_after_;
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  try {
    out_reader_ = drain(out_pipe[0], out_, read_until_);
    err_reader_ = drain(err_pipe[0], err_, read_until_);
  } catch (...) {
    // A run that cannot be read (no thread to be had) does not go on
    // unseen.
    ::kill(pid_, SIGKILL);
    end_the_rest();
    reap();
    if (!out_reader_.joinable()) ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    if (out_reader_.joinable()) out_reader_.join();
    if (pidfd_ >= 0) ::close(pidfd_);
    throw;
  }
}

RunningZandrel::~RunningZandrel() {
  if (!waited_ && pid_ > 0) {
    // The run ends with the test that started it; its group may not be
    // made yet, so the run is named as well.
    ::kill(pid_, SIGKILL);
    ::kill(-pid_, SIGKILL);
    end_the_rest();
    reap();
  }
  if (out_reader_.joinable()) out_reader_.join();
  if (err_reader_.joinable()) err_reader_.join();
  if (pidfd_ >= 0) ::close(pidfd_);
}

void RunningZandrel::end_the_rest() {
  // What the run started and left behind ends with it: the group stays
  // the run's own while the run is not reaped.
  ::kill(-pid_, SIGKILL);
  read_until_ = (Clock::now() + kStreamsAfterEnd).time_since_epoch().count();
}

int RunningZandrel::reap() {
  while (!raw_) {
    int raw = 0;
    const pid_t got = ::waitpid(pid_, &raw, 0);
    if (got == pid_) {
      raw_ = raw;
    } else if (got == -1 && errno != EINTR) {
      throw std::runtime_error("the run is not this process's child");
    }
  }
  return *raw_;
}

void RunningZandrel::signal(int number) const { ::kill(pid_, number); }

bool RunningZandrel::ends_within(std::chrono::milliseconds limit) {
  if (!ended_) ended_ = ends_by(pid_, pidfd_, Clock::now() + limit);
  return ended_;
}

RunOutcome RunningZandrel::wait() {
  if (!ended_) ended_ = ends_by(pid_, pidfd_, hung_at_);
  if (!ended_) {
    ADD_FAILURE() << "zandrel did not end within " << hung_after_.count()
                  << " ms and is killed; its processes:" << processes_of(pid_);
    ::kill(pid_, SIGKILL);
  }
  end_the_rest();
  const int raw = reap();
  waited_ = true;
  RunOutcome outcome;
  if (WIFEXITED(raw)) outcome.status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) outcome.signal = WTERMSIG(raw);
  out_reader_.join();
  err_reader_.join();
  outcome.out = std::move(out_);
  outcome.err = std::move(err_);
  return outcome;
}

std::string zandrel_binary() {
  // ZANDREL_UNDER_TEST runs the same whole-run tests against another build,
  // an older one for instance, to see which of them it fails.
  const char* under_test = std::getenv("ZANDREL_UNDER_TEST");
  return under_test != nullptr ? under_test : ZANDREL_BINARY;
}

std::vector<std::string> zandrel_command() {
#ifdef ZANDREL_EMULATOR
  std::vector<std::string> command = {ZANDREL_EMULATOR};
#else
  std::vector<std::string> command;
#endif
  command.push_back(zandrel_binary());
  return command;
}

bool runnable_by_any_user() {
  std::string path = zandrel_binary();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
  for (std::size_t cut; (cut = path.find_last_of('/')) != std::string::npos && cut > 0;) {
    path.resize(cut);
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
  }
  return true;
}

RunOutcome run_zandrel(const RunOptions& options) {
  RunningZandrel running(options);
  return running.wait();
}

}  // namespace zandrel::testing
