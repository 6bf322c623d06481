#pragma once
// Runs a program as a child process (no shell) and collects its output.
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct ProcessResult {
  int exit_code = -1;   // -1 when killed by a signal or timed out
  int signal = 0;
  bool timed_out = false;
  long peak_rss_kb = 0;  // the child's largest resident set
  std::string output;   // stdout and stderr together
};

// `env` entries are added to (or replace) the current environment.
ProcessResult run_program(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                          double timeout_seconds = 60.0);

// A child started and left running: the test signals it by pid, then waits.
class RunningProgram {
public:
  RunningProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});
  ~RunningProgram();  // kills a child still running
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t pid() const { return pid_; }
  // True once the child catches `signal_number` (it installed its handler).
  bool catches(int signal_number) const;
  // Collects the output until the child ends (killed after the timeout).
  ProcessResult wait(double timeout_seconds = 60.0);

private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  bool done_ = false;
};

}  // namespace testing_support
