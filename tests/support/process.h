#pragma once
// Runs a program as a child process (no shell) and collects its output.
#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct ProcessResult {
  int exit_code = -1;   // -1 when killed by a signal or timed out
  int signal = 0;
  bool timed_out = false;
  std::string output;   // stdout and stderr together
};

// `env` entries are added to (or replace) the current environment.
ProcessResult run_program(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                          double timeout_seconds = 60.0);

}  // namespace testing_support
