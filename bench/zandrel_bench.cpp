// The cost of a whole run over 50 and 500 message files against its floor,
// a C program that does the same work with plain system calls: it lists the
// mail directory with each file's size and local date, writes DIRFILE, reads
// it back and deletes it, writes one byte at offset 179 of each message file
// and writes the report a byte per write. The safe floor does that work as
// any program must by zandrel's rules on this host (every file reached
// through its directory's handle, CONFIG.DOG read under a shared lock, an
// old DIRFILE removed only after a brief shared lock on it, DIRFILE made
// without a name, locked exclusively and written before it is named, read
// back through that handle, compared and removed by its identity, each
// message file opened without following a link or waiting, checked to be a
// regular file with a write bit and locked with an flock and a record lock
// before it is written); the bare floor does the visible work alone. What
// zandrel does beyond the safe floor (the DOS name rules, the case-blind
// lookups, the DIRFILE layout, its error trap) and what it costs to start is
// what the ratios show.
//
// First the program as a process of its own, in both links: static (the
// upstream build) and with shared libraries (Debian's), each against the
// floor linked the same way; then the run inside this process, with no
// start-up, against the floor's work inside this process; then the built
// program over a mail directory that holds 10 message files among 100,000
// other files: its wall time and its peak memory; and a dry run beside the
// locks of another process on up to 20,000 files; last, the user-space
// instructions per message of a run, (runs over 500 - runs over 50) / 450,
// so that the start-up cancels. The runs that are compared take turns, so
// that drift on the machine cancels.
//
// Every tree lives in one fresh directory under TMPDIR. The timing runs in a
// child process; this one waits for it and removes the directory however
// the child ended, by a crash or a signal included.
#include <dirent.h>
#include <fcntl.h>
#include <linux/perf_event.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "floor.h"
#include "platform/console.h"
#include "machine.h"
#include "platform/posix/posix_keyboard.h"
#include "run/run.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDefaultRounds = 200;
constexpr int kMostRounds = 100000;
constexpr const char* kUsage = "usage: zandrel_bench [ROUNDS]";
constexpr const char* kHelp =
    "Times whole runs of zandrel over 50 and 500 message files against a floor\n"
    "that does the same work with plain system calls, safely by zandrel's rules\n"
    "(the ratio) and bare: the program as a process, linked statically and with\n"
    "shared libraries, each against the floor linked alike, and the run inside\n"
    "the benchmark, without start-up. Then the program over 10 message files\n"
    "among 100,000 other files: its wall time and peak memory; and a dry run\n"
    "over 50 beside the locks of another process on up to 20,000 files. Last,\n"
    "the user-space instructions per message of a run: the difference between\n"
    "the runs over 500 and over 50 divided by 450, counted by the processor\n"
    "(perf events) or, where they are refused, by valgrind's callgrind.\n"
    "Each program started as a process is a copy of the one built, written\n"
    "whole as an installation writes it.\n"
    "\n"
    "  ROUNDS  timed runs of each kind (default 200, 1 to 100000); the crowded\n"
    "          directory and the dry run among locks are timed ROUNDS / 20\n"
    "          times, at least 3\n"
    "\n"
    "Its mail trees and those copies go into one fresh directory under TMPDIR\n"
    "(else /tmp), which is removed however the benchmark ends.\n";

// The report goes where a user's standard output would, a byte per write.
class DevNullConsole final : public zandrel::Console {
 public:
  DevNullConsole() : fd_(::open("/dev/null", O_WRONLY)) {}
  ~DevNullConsole() override { ::close(fd_); }
  void write_byte(unsigned char byte) override {
    if (::write(fd_, &byte, 1) != 1) std::abort();
  }
  std::optional<zandrel::HostError> output_failure() const override { return std::nullopt; }
  zandrel::HostResult<zandrel::Done> write_answer(std::string_view) override {
    return zandrel::Done{};
  }
  bool input_redirected() const override { return true; }
  bool output_redirected() const override { return true; }

 private:
  void put_diagnostic(std::string_view) override {}
  int fd_;
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "zandrel_bench: %s\n", what.c_str());
  std::exit(1);
}

// The programs timed as processes, each a copy in the scratch directory,
// written whole as an installation writes a program (dpkg, install, cp):
// the linker writes its output in pieces, and a file written so can take
// more page faults to start than the same bytes written whole (54 against
// 48 for the static program on a 15-core virtual machine). Program and
// floor are copied alike.
struct Programs {
  std::string floor_static, program_static, floor_shared, program_shared, program;
};

Programs installed_copies(const std::string& scratch) {
  const std::string bin = scratch + "/bin";
  fs::create_directories(bin);
  auto copy = [&](const char* built) {
    const std::string to = bin + "/" + fs::path(built).filename().string();
    std::error_code failed;
    fs::copy_file(built, to, fs::copy_options::overwrite_existing, failed);
    if (failed) fail("cannot copy " + std::string(built) + ": " + failed.message());
    return to;
  };
  return {copy(ZANDREL_FLOOR_STATIC_BINARY), copy(ZANDREL_STATIC_BINARY),
          copy(ZANDREL_FLOOR_SHARED_BINARY), copy(ZANDREL_SHARED_BINARY), copy(ZANDREL_BINARY)};
}

// A mail tree of `files` message files in `root`, which must not exist yet.
void make_tree(const std::string& root, int files) {
  fs::create_directories(root + "/net");
  FILE* config = std::fopen((root + "/CONFIG.DOG").c_str(), "wb");
  if (config == nullptr) fail("cannot write " + root + "/CONFIG.DOG");
  std::fputs("MAIL C:\\NET\\\r\n", config);
  std::fclose(config);
  const std::string body(400, 'm');
  for (int i = 1; i <= files; ++i) {
    const std::string name = root + "/net/" + std::to_string(i) + ".msg";
    FILE* message = std::fopen(name.c_str(), "wb");
    if (message == nullptr) fail("cannot write " + name);
    std::fwrite(body.data(), 1, body.size(), message);
    std::fclose(message);
  }
}

void zandrel_run(const std::string& root) {
  zandrel::HostSettings settings;
  settings.set("ZANDREL_DRIVE_C", root);
  settings.working_directory = root;
  auto files = zandrel::make_real_files(settings);
  DevNullConsole console;
  zandrel::PosixKeyboard keyboard;
  zandrel::Machine machine{*files, console, keyboard};
  if (zandrel::run(machine) != 0) fail("the run in " + root + " failed");
}

void floor_run(const std::string& root, ZandrelFloorWork work) {
  static const int report = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (zandrel_floor_run(root.c_str(), report, work) != 0) {
    fail("the floor's run in " + root + " failed");
  }
}

struct ProcessRun {
  double seconds;
  long peak_kib;
};

// One run of `program` as a process, started as a shell starts zandrel (fork
// and exec): in `root`, with drive C: there, with `argument` if one is given.
ProcessRun process_run(const char* program, const std::string& root,
                       const char* argument = nullptr) {
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (::chdir(root.c_str()) != 0) ::_exit(126);
    ::setenv("ZANDREL_DRIVE_C", root.c_str(), 1);
    ::execl(program, program, argument, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    fail(std::string(program) + " failed in " + root);
  }
  return {std::chrono::duration<double>(Clock::now() - start).count(), usage.ru_maxrss};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <class Work>
double seconds_of(Work&& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Median times of a run and of the floors it is held to, and the medians of
// their ratios taken round by round.
struct Comparison {
  std::vector<double> ours, safe, bare, to_safe, to_bare;
  void add(double our, double safe_floor, double bare_floor) {
    ours.push_back(our);
    safe.push_back(safe_floor);
    bare.push_back(bare_floor);
    to_safe.push_back(our / safe_floor);
    to_bare.push_back(our / bare_floor);
  }
  void print(int files, const char* more = "") const {
    std::printf("%-6d %10.1f %10.1f %10.1f %7.2f %7.2f%s\n", files, median(bare) * 1e6,
                median(safe) * 1e6, median(ours) * 1e6, median(to_safe), median(to_bare), more);
  }
};

void print_heading(const char* last = "") {
  std::printf("%-6s %10s %10s %10s %7s %7s%s\n", "files", "bare floor", "safe floor", "zandrel",
              "ratio", "to bare", last);
}

void processes(const std::string& scratch, const Programs& programs, int rounds) {
  std::printf("Whole runs, each a process of its own (median of %d rounds, microseconds;\n"
              "ratio: zandrel to the safe floor):\n",
              rounds);
  struct Link {
    const char* heading;
    const char* floor;
    const char* program;
  };
  const std::string static_heading =
      std::string("linked statically (") + ZANDREL_STATIC_LINK + "), as the upstream build is:";
  const Link links[] = {
      {static_heading.c_str(), programs.floor_static.c_str(), programs.program_static.c_str()},
      {"linked with shared libraries, as Debian's package is:", programs.floor_shared.c_str(),
       programs.program_shared.c_str()},
  };
  for (const Link& link : links) {
    std::printf("%s\n", link.heading);
    print_heading();
    for (int files : {50, 500}) {
      const std::string root = scratch + "/processes-" + std::to_string(files);
      make_tree(root, files);
      Comparison runs;
      for (int i = 0; i < 3; ++i) {  // warm the caches
        process_run(link.floor, root);
        process_run(link.floor, root, "bare");
        process_run(link.program, root);
      }
      for (int i = 0; i < rounds; ++i) {
        const double safe = process_run(link.floor, root).seconds;
        const double bare = process_run(link.floor, root, "bare").seconds;
        runs.add(process_run(link.program, root).seconds, safe, bare);
      }
      runs.print(files);
      fs::remove_all(root);
    }
  }
}

void in_this_process(const std::string& scratch, int rounds) {
  std::printf("The run inside this process, no start-up (median of %d rounds, microseconds):\n",
              rounds);
  print_heading("  zandrel a file");
  for (int files : {50, 500}) {
    const std::string root = scratch + "/in-process-" + std::to_string(files);
    make_tree(root, files);
    Comparison runs;
    for (int i = 0; i < 5; ++i) {  // warm the caches
      zandrel_run(root);
      floor_run(root, ZANDREL_FLOOR_SAFE);
      floor_run(root, ZANDREL_FLOOR_BARE);
    }
    for (int i = 0; i < rounds; ++i) {
      const double ours = seconds_of([&] { zandrel_run(root); });
      const double safe = seconds_of([&] { floor_run(root, ZANDREL_FLOOR_SAFE); });
      runs.add(ours, safe, seconds_of([&] { floor_run(root, ZANDREL_FLOOR_BARE); }));
    }
    char per_file[32];
    std::snprintf(per_file, sizeof per_file, " %15.2f", median(runs.ours) * 1e6 / files);
    runs.print(files, per_file);
    fs::remove_all(root);
  }
}

void crowded(const std::string& scratch, const Programs& programs, int rounds) {
  constexpr int kOthers = 100000;
  const std::string root = scratch + "/crowded";
  make_tree(root, 10);
  for (int i = 0; i < kOthers; ++i) {
    const std::string name = root + "/net/other-" + std::to_string(i) + ".txt";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) fail("cannot make " + name);
    ::close(fd);
  }
  std::vector<double> seconds;
  long peak = 0;
  (void)process_run(programs.program.c_str(), root);  // warm the caches
  for (int i = 0; i < rounds; ++i) {
    const ProcessRun run = process_run(programs.program.c_str(), root);
    seconds.push_back(run.seconds);
    peak = std::max(peak, run.peak_kib);
  }
  std::printf("10 messages among %d other files, the program as a process: median %.3f s, "
              "peak memory %.1f MB (most of %d runs)\n",
              kOthers, median(seconds), static_cast<double>(peak) / 1024, rounds);
  fs::remove_all(root);
}

// A dry run over 50 messages while another process holds locks on as many
// other files as it may, up to 20,000: the host's lock table, which the
// kernel makes afresh for every read of it, is read once for the run.
void among_locks(const std::string& scratch, const Programs& programs, int rounds) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) fail("cannot read the open-file limit");
  const rlim_t most = limit.rlim_max == RLIM_INFINITY ? 20000 : limit.rlim_max;
  const int locks = static_cast<int>(std::min<rlim_t>(20000, most > 64 ? most - 64 : 0));
  const std::string root = scratch + "/locked";
  make_tree(root, 50);
  int ready[2];
  if (::pipe(ready) != 0) fail("cannot make a pipe");
  const pid_t holder = ::fork();
  if (holder == 0) {
    ::close(ready[0]);
    limit.rlim_cur = limit.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
    for (int i = 0; i < locks; ++i) {
      const std::string name = root + "/lock-" + std::to_string(i);
      const int fd = ::open(name.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::_exit(1);
    }
    if (::write(ready[1], "y", 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char answer = 0;
  if (holder < 0 || ::read(ready[0], &answer, 1) != 1) fail("the lock holder did not get its locks");
  ::close(ready[0]);
  std::vector<double> seconds;
  const char* program = programs.program.c_str();
  (void)process_run(program, root, "--dry-run");  // warm the caches
  for (int i = 0; i < rounds; ++i) seconds.push_back(process_run(program, root, "--dry-run").seconds);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  std::printf("a dry run over 50 messages beside %d locks of another process: median %.3f s "
              "(%d runs)\n",
              locks, median(seconds), rounds);
  fs::remove_all(root);
}

// What counted the instructions of a run, and why nothing did.
struct Counter {
  enum class Kind { processor, callgrind, none } kind = Kind::none;
  std::string why_not;
};

// The user-space instructions of one run of `program` in `root`, counted
// by the processor from its exec on; nullopt when perf events are refused,
// with the reason in `why_not`.
std::optional<long long> processor_count(const char* program, const std::string& root,
                                         std::string& why_not) {
  int go[2];
  if (::pipe2(go, O_CLOEXEC) != 0) fail("cannot make a pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    char byte = 0;
    if (::read(go[0], &byte, 1) != 1) ::_exit(125);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (::chdir(root.c_str()) != 0) ::_exit(126);
    ::setenv("ZANDREL_DRIVE_C", root.c_str(), 1);
    ::execl(program, program, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(go[0]);
  perf_event_attr attr{};
  attr.size = sizeof attr;
  attr.type = PERF_TYPE_HARDWARE;
  attr.config = PERF_COUNT_HW_INSTRUCTIONS;
  attr.disabled = 1;
  attr.enable_on_exec = 1;
  attr.exclude_kernel = 1;
  attr.exclude_hv = 1;
  const int counter = static_cast<int>(::syscall(SYS_perf_event_open, &attr, pid, -1, -1, 0));
  const int refusal = errno;
  if (::write(go[1], "g", 1) != 1) fail("cannot start the counted run");
  ::close(go[1]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    fail(std::string(program) + " failed in " + root);
  }
  long long count = 0;
  const bool counted = counter >= 0 && ::read(counter, &count, sizeof count) == sizeof count;
  if (counter >= 0) ::close(counter);
  if (counted) return count;
  why_not = std::string("perf events refused: ") + std::strerror(counter >= 0 ? errno : refusal);
  return std::nullopt;
}

// The same under valgrind's callgrind, which counts every instruction the
// program runs in user space; nullopt when valgrind cannot be started.
std::optional<long long> callgrind_count(const char* program, const std::string& root,
                                         const std::string& out) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (::chdir(root.c_str()) != 0) ::_exit(126);
    ::setenv("ZANDREL_DRIVE_C", root.c_str(), 1);
    const std::string out_option = "--callgrind-out-file=" + out;
    ::execlp("valgrind", "valgrind", "--tool=callgrind", out_option.c_str(), program,
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    fail(std::string("valgrind failed on ") + program);
  }
  if (WEXITSTATUS(status) == 127) return std::nullopt;
  if (WEXITSTATUS(status) != 0) fail(std::string(program) + " failed under valgrind in " + root);
  std::ifstream file(out);
  std::optional<long long> total;
  for (std::string line; std::getline(file, line);) {
    if (line.rfind("summary: ", 0) == 0) total = std::atoll(line.c_str() + 9);
  }
  fs::remove(out);
  if (!total) fail("no summary in " + out);
  return total;
}

// The user-space instructions of a run of `program` over `files` message
// files, the median of `rounds` runs; the counter used goes into `counter`
// at the first run.
std::optional<long long> instructions(const char* program, const std::string& scratch, int files,
                                      int rounds, Counter& counter) {
  const std::string root = scratch + "/counted-" + std::to_string(files);
  if (!fs::exists(root)) make_tree(root, files);
  std::vector<double> counts;
  for (int i = 0; i < rounds; ++i) {
    std::optional<long long> count;
    if (counter.kind != Counter::Kind::callgrind) {
      count = processor_count(program, root, counter.why_not);
      if (count) counter.kind = Counter::Kind::processor;
    }
    if (!count && counter.kind != Counter::Kind::processor) {
      count = callgrind_count(program, root, scratch + "/callgrind.out");
      if (!count) {
        counter.why_not += ", and valgrind cannot be started";
        return std::nullopt;
      }
      counter.kind = Counter::Kind::callgrind;
    }
    counts.push_back(static_cast<double>(*count));
  }
  return static_cast<long long>(median(counts));
}

void instructions_per_message(const std::string& scratch, int rounds) {
  struct Link {
    const char* name;
    const char* program;
  };
  const Link links[] = {{"linked statically", ZANDREL_STATIC_BINARY},
                        {"with shared libraries", ZANDREL_SHARED_BINARY}};
  Counter counter;
  for (const Link& link : links) {
    const auto few = instructions(link.program, scratch, 50, rounds, counter);
    const auto many = few ? instructions(link.program, scratch, 500, rounds, counter) : std::nullopt;
    if (!few || !many) {
      std::printf("user-space instructions per message: not measured: %s\n", counter.why_not.c_str());
      return;
    }
    std::printf("user-space instructions per message, %s: %lld (%lld over 50 messages, %lld over "
                "500; counted by %s, median of %d)\n",
                link.name, (*many - *few) / 450, *few, *many,
                counter.kind == Counter::Kind::processor
                    ? "the processor"
                    : ("callgrind, " + counter.why_not).c_str(),
                rounds);
  }
}

int measure(const std::string& scratch, int rounds) {
  // Each line is out as soon as it is written, should the run be cut short.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const Programs programs = installed_copies(scratch);
  processes(scratch, programs, rounds);
  in_this_process(scratch, rounds);
  crowded(scratch, programs, std::max(3, rounds / 20));
  among_locks(scratch, programs, std::max(3, rounds / 20));
  instructions_per_message(scratch, 3);
  return 0;
}

// The number of rounds the command line asks for, or the status to end with
// at once.
struct Request {
  int rounds = kDefaultRounds;
  std::optional<int> status;
};

Request read_arguments(int argc, char** argv) {
  if (argc == 1) return {};
  const std::string_view argument = argv[1];
  if (argc == 2 && (argument == "--help" || argument == "-h")) {
    std::printf("%s\n\n%s", kUsage, kHelp);
    return {0, std::fflush(stdout) == 0 ? 0 : 1};
  }
  int rounds = 0;
  const auto [end, error] =
      std::from_chars(argument.data(), argument.data() + argument.size(), rounds);
  if (argc > 2) {
    std::fprintf(stderr, "zandrel_bench: one argument at most\n%s\n", kUsage);
  } else if (error != std::errc() || end != argument.data() + argument.size() || rounds < 1 ||
             rounds > kMostRounds) {
    std::fprintf(stderr, "zandrel_bench: ROUNDS is a whole number from 1 to %d, not '%s'\n%s\n",
                 kMostRounds, argv[1], kUsage);
  } else {
    return {rounds, std::nullopt};
  }
  return {0, 2};
}

pid_t g_worker = 0;

// A signal meant for the benchmark is passed on to the child doing the
// timing, so that it ends and its trees can be removed.
void pass_on(int signal) {
  if (g_worker > 0) ::kill(g_worker, signal);
}

// Runs measure() in a child process and removes `scratch` once the child and
// everything it started have ended, however they ended.
int guarded(const std::string& scratch, int rounds) {
  // A run of the program that the child leaves behind when it is killed
  // becomes this process's child, to be waited for: it ends by itself.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  std::fflush(stdout);
  const pid_t worker = ::fork();
  if (worker == 0) std::exit(measure(scratch, rounds));
  if (worker < 0) {
    std::perror("zandrel_bench: fork");
    fs::remove_all(scratch);
    return 1;
  }
  g_worker = worker;
  struct sigaction passing {};
  passing.sa_handler = pass_on;
  sigemptyset(&passing.sa_mask);
  const int passed_on[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  for (int signal : passed_on) {
    // One that the caller has this process ignore (as a shell does for a
    // background job) stays ignored, here and in the child.
    struct sigaction before {};
    ::sigaction(signal, nullptr, &before);
    if (before.sa_handler != SIG_IGN) ::sigaction(signal, &passing, nullptr);
  }

  int raw = 0;
  while (::waitpid(worker, &raw, 0) < 0 && errno == EINTR) {
  }
  for (;;) {
    const pid_t reaped = ::waitpid(-1, nullptr, 0);
    if (reaped < 0 && errno != EINTR) break;
  }
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  if (!WIFSIGNALED(raw)) return WEXITSTATUS(raw);

  const int signal = WTERMSIG(raw);
  std::fprintf(stderr, "zandrel_bench: ended by signal %d (%s); %s is removed\n", signal,
               ::strsignal(signal), scratch.c_str());
  // Ended by a signal meant for it, the benchmark ends by the same signal,
  // as its caller expects.
  if (std::find(std::begin(passed_on), std::end(passed_on), signal) != std::end(passed_on)) {
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  }
  return 128 + signal;
}

}  // namespace

int main(int argc, char** argv) {
  const Request request = read_arguments(argc, argv);
  if (request.status) return *request.status;
  std::error_code unusable;
  const fs::path temporary = fs::temp_directory_path(unusable);
  if (unusable) {
    std::fprintf(stderr, "zandrel_bench: no temporary directory: %s\n", unusable.message().c_str());
    return 1;
  }
  std::string scratch = (temporary / "zandrel-bench-XXXXXX").string();
  if (::mkdtemp(scratch.data()) == nullptr) {
    std::perror("zandrel_bench: mkdtemp");
    return 1;
  }
  std::printf("mail trees in %s, removed when the benchmark ends\n", scratch.c_str());
  return guarded(scratch, request.rounds);
}
