#pragma once
// A long-running child process (a service under test): started without a shell,
// its standard output and error going to files, waited for by a line it prints,
// stopped by its pid. Also runs short commands to completion with both streams
// kept apart, and finds a free loopback port.
#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// Environment changes for a child: a value sets the variable, nullopt unsets it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

class ChildProcess {
public:
  // argv[0] is looked up in PATH when it holds no "/". nullptr when fork fails.
  static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv, const EnvChanges& env,
                                             const std::string& stdout_path, const std::string& stderr_path);
  ~ChildProcess();  // a child still running is killed
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Waits until standard output holds a line starting with `prefix`; the line,
  // or nullopt when the process ended or the time ran out first.
  std::optional<std::string> wait_for_line(const std::string& prefix, double seconds);
  // Sends `sig` and waits; the exit code, or -1 when it did not exit normally in time.
  int stop(int sig, double seconds = 30);
  // Waits without sending anything.
  int wait(double seconds);
  bool running();

  std::string stdout_text() const;
  std::string stderr_text() const;

private:
  ChildProcess() = default;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int exit_code_ = -1;
  std::string out_path_, err_path_;
};

struct CommandResult {
  int exit_code = -1;  // -1: killed, timed out or could not start
  std::string out, err;
};
// Runs a command to completion (killed after `seconds`).
CommandResult run_command(const std::vector<std::string>& argv, const EnvChanges& env = {}, double seconds = 120);

// A TCP port on 127.0.0.1 that was free a moment ago.
int free_loopback_port();

std::string read_text(const std::string& path);

}  // namespace testing_support
