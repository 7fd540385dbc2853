// The cost of a whole run over 50 and 500 message files, against a baseline
// that does the same visible work with plain system calls: list the mail
// directory with each file's size and date, write DIRFILE, read it back,
// delete it, and for each message file open it, write one byte at offset 179
// and close it. What zandrel does beyond that (its locks, the file type
// check, the DOS name rules, the report) is what the ratio shows. The two run
// alternately in this one process, so that drift on the machine cancels.
// Then the built program itself, as a process of its own, over a mail
// directory that holds 10 message files among 100,000 other files: its wall
// time and its peak memory.
//   zandrel_bench [ROUNDS]
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/posix_console.h"
#include "platform/posix/posix_host_files.h"
#include "platform/posix/posix_keyboard.h"
#include "run/run.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The report goes where a user's standard output would, a byte per write.
class DevNullConsole final : public zandrel::Console {
 public:
  DevNullConsole() : fd_(::open("/dev/null", O_WRONLY)) {}
  ~DevNullConsole() override { ::close(fd_); }
  void write_byte(unsigned char byte) override {
    if (::write(fd_, &byte, 1) != 1) std::abort();
  }
  std::optional<zandrel::HostError> output_failure() const override { return std::nullopt; }
  bool input_redirected() const override { return true; }
  bool output_redirected() const override { return true; }

 private:
  void put_diagnostic(std::string_view) override {}
  int fd_;
};

// A fresh directory of its own under the temporary directory, so that no
// other user's files or an earlier run's are touched; removed after timing.
std::string make_tree(int files) {
  std::string root = (fs::temp_directory_path() / "zandrel-bench-XXXXXX").string();
  if (::mkdtemp(root.data()) == nullptr) {
    std::perror("zandrel_bench: mkdtemp");
    std::exit(1);
  }
  fs::create_directories(root + "/net");
  FILE* config = std::fopen((root + "/CONFIG.DOG").c_str(), "wb");
  std::fputs("MAIL C:\\NET\\\r\n", config);
  std::fclose(config);
  const std::string body(400, 'm');
  for (int i = 1; i <= files; ++i) {
    FILE* message = std::fopen((root + "/net/" + std::to_string(i) + ".msg").c_str(), "wb");
    std::fwrite(body.data(), 1, body.size(), message);
    std::fclose(message);
  }
  return root;
}

void zandrel_run(const std::string& root) {
  zandrel::HostSettings settings;
  settings.drive_variables['C' - 'A'] = root;
  settings.working_directory = root;
  zandrel::PosixHostFiles files(settings);
  DevNullConsole console;
  zandrel::PosixKeyboard keyboard;
  zandrel::Host host{files, console, keyboard};
  if (zandrel::run(host) != 0) std::abort();
}

void baseline_run(const std::string& root) {
  const std::string net = root + "/net";
  // The listing shows each file's name, size and date in the order of the
  // upper-cased names, as DIRFILE does.
  std::vector<std::pair<std::string, std::string>> lines;  // upper name, line
  DIR* dir = ::opendir(net.c_str());
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".msg") == 0) {
      struct stat st {};
      ::fstatat(::dirfd(dir), entry->d_name, &st, 0);
      char line[128];
      std::snprintf(line, sizeof line, "%s %lld %lld\r\n", entry->d_name,
                    static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtime));
      std::string upper = name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      lines.emplace_back(std::move(upper), line);
    }
  }
  ::closedir(dir);
  std::sort(lines.begin(), lines.end());
  std::string listing;
  for (const auto& [upper, line] : lines) listing += line;
  const std::string dirfile = root + "/DIRFILE";
  int out = ::open(dirfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (::write(out, listing.data(), listing.size()) != static_cast<ssize_t>(listing.size())) std::abort();
  ::close(out);
  std::string back;
  int in = ::open(dirfile.c_str(), O_RDONLY);
  char buffer[512];
  for (ssize_t got; (got = ::read(in, buffer, sizeof buffer)) > 0;) back.append(buffer, static_cast<std::size_t>(got));
  ::close(in);
  ::unlink(dirfile.c_str());
  std::size_t start = 0;
  for (std::size_t end; (end = back.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = back.substr(start, end - start);
    const std::string path = net + "/" + line.substr(0, line.find(' '));
    int fd = ::open(path.c_str(), O_RDWR);
    if (::pwrite(fd, "X", 1, 179) != 1) std::abort();
    ::close(fd);
  }
}

double median(std::vector<double> values);

// One whole run of the built program in `root`: its wall time in seconds
// and its peak resident memory in KiB.
std::pair<double, long> process_run(const std::string& root) {
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (::chdir(root.c_str()) != 0) ::_exit(126);
    ::setenv("ZANDREL_DRIVE_C", root.c_str(), 1);
    ::execl(ZANDREL_BINARY, ZANDREL_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage {};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "zandrel_bench: the run in %s failed\n", root.c_str());
    std::exit(1);
  }
  return {std::chrono::duration<double>(Clock::now() - start).count(), usage.ru_maxrss};
}

void crowded(int rounds) {
  constexpr int kOthers = 100000;
  const std::string root = make_tree(10);
  for (int i = 0; i < kOthers; ++i) {
    const std::string name = root + "/net/other-" + std::to_string(i) + ".txt";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) std::abort();
    ::close(fd);
  }
  std::vector<double> seconds;
  long peak = 0;
  (void)process_run(root);  // warm the caches
  for (int i = 0; i < rounds; ++i) {
    const auto [wall, kib] = process_run(root);
    seconds.push_back(wall);
    peak = std::max(peak, kib);
  }
  std::printf("10 messages among %d other files, the program as a process: median %.3f s, "
              "peak memory %.1f MB (most of %d runs)\n",
              kOthers, median(seconds), static_cast<double>(peak) / 1024, rounds);
  fs::remove_all(root);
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

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  std::printf("%-6s %12s %12s %7s %16s\n", "files", "zandrel us", "baseline us", "ratio",
              "zandrel us/file");
  for (int files : {50, 500}) {
    const std::string root = make_tree(files);
    std::vector<double> ours, theirs;
    for (int i = 0; i < 5; ++i) {  // warm the caches
      zandrel_run(root);
      baseline_run(root);
    }
    for (int i = 0; i < rounds; ++i) {
      ours.push_back(seconds_of([&] { zandrel_run(root); }));
      theirs.push_back(seconds_of([&] { baseline_run(root); }));
    }
    const double a = median(ours) * 1e6;
    const double b = median(theirs) * 1e6;
    std::printf("%-6d %12.1f %12.1f %7.2f %16.2f\n", files, a, b, a / b, a / files);
    fs::remove_all(root);
  }
  crowded(std::max(3, rounds / 20));
  return 0;
}
