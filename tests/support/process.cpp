/*
 * Starts a child with fork and exec, gathers its output through one pipe and reports how it ended.
 * The constructor launches, catches() can be polled while the child runs, and wait() drains, reaps
 * and fills the result. After wait(), done_ keeps later calls away from a pid the system may
 * reuse.
 */
#include "tests/support/process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testing_support {

RunningProgram::RunningProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  if (argv.empty()) return;
  int pipefd[2];
  if (pipe(pipefd) != 0) return;
  pid_ = fork();
  if (pid_ < 0) {
    close(pipefd[0]);
    close(pipefd[1]);
    return;
  }
  if (pid_ == 0) {
    // Both streams share one pipe, so their output stays in the order it was written.
    dup2(pipefd[1], 1);
    dup2(pipefd[1], 2);
    close(pipefd[0]);
    close(pipefd[1]);
    for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv() does not search PATH, so argv[0] must be a path to the program.
    execv(args[0], args.data());
    // _exit() skips the exit handlers and stdio buffers copied from the parent.
    _exit(127);
  }
  close(pipefd[1]);
  out_fd_ = pipefd[0];
  // Lets the read loops in wait() stop when the pipe is empty instead of blocking.
  fcntl(out_fd_, F_SETFL, O_NONBLOCK);
}

RunningProgram::~RunningProgram() {
  if (pid_ > 0 && !done_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
}

bool RunningProgram::catches(int signal_number) const {
  if (pid_ <= 0 || done_) return false;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("SigCgt:")) continue;
    // Bit n - 1 stands for signal n: SIGTERM, 15, is bit 14, or 0x4000.
    const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
    return (mask >> (signal_number - 1)) & 1;
  }
  return false;
}

ProcessResult RunningProgram::wait(double timeout_seconds) {
  ProcessResult r;
  if (pid_ <= 0 || done_) return r;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  int status = 0;
  rusage usage{};
  char buf[4096];
  for (;;) {
    pollfd p{out_fd_, POLLIN, 0};
    // Waits at most 20 ms, so that the child's exit and the deadline are checked regularly even
    // without output.
    poll(&p, 1, 20);
    ssize_t n;
    while ((n = read(out_fd_, buf, sizeof buf)) > 0) r.output.append(buf, static_cast<std::size_t>(n));
    if (wait4(pid_, &status, WNOHANG, &usage) == pid_) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      wait4(pid_, &status, 0, &usage);
      r.timed_out = true;
      break;
    }
  }
  done_ = true;
  // Picks up what the child wrote between the last read and its end.
  ssize_t n;
  while ((n = read(out_fd_, buf, sizeof buf)) > 0) r.output.append(buf, static_cast<std::size_t>(n));
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  r.peak_rss_kb = usage.ru_maxrss;
  return r;
}

ProcessResult run_program(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                          double timeout_seconds) {
  RunningProgram child(argv, env);
  return child.wait(timeout_seconds);
}

}  // namespace testing_support
