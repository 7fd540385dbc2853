// Runs the built zandrel as a user would: in a directory, with an
// environment of its own, standard output and error captured.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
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
  std::vector<std::string> arguments;
  bool new_session = true;  // no controlling terminal
};

RunOutcome run_zandrel(const RunOptions& options);

// Starts zandrel without waiting; standard output and error go to files.
class RunningZandrel {
 public:
  explicit RunningZandrel(const RunOptions& options);
  ~RunningZandrel();
  pid_t pid() const { return pid_; }
  void signal(int number) const;
  RunOutcome wait();

 private:
  pid_t pid_ = -1;
  std::string out_path_;
  std::string err_path_;
  bool waited_ = false;
};

}  // namespace zandrel::testing
