/*
 * Starts commands with fork and exec, sends their output to files and collects the exit status by
 * polling waitpid. The system hands out a child's status once, so `reaped_` and `exit_code_` keep
 * it and later calls answer from them. Signals go out only while `reaped_` is false, because a
 * collected pid may be given to another process. With files in place of pipes, a child cannot
 * block on output nobody reads.
 */
#include "tests/support/child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

pid_t spawn(const std::vector<std::string>& argv, const EnvChanges& env, const std::string& out,
            const std::string& err) {
  // Without a program name, args[0] would be null at execvp.
  if (argv.empty()) return -1;
  pid_t pid = fork();
  // The parent leaves here with the child's pid, or -1 when fork failed. Below this line is the
  // child, which never returns: it becomes the command or ends through _exit, which skips the
  // runner's exit handlers and buffered output.
  if (pid != 0) return pid;
  int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The same code as for a failed execvp below, so a command that cannot run shows up as exit code
  // 127 and not as a null ChildProcess.
  if (o < 0 || e < 0) _exit(127);
  int in = open("/dev/null", O_RDONLY);
  dup2(in, 0);
  dup2(o, 1);
  dup2(e, 2);
  // The child must not inherit signals the test runner blocked.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (const auto& [k, v] : env) {
    if (v) {
      setenv(k.c_str(), v->c_str(), 1);
    } else {
      unsetenv(k.c_str());
    }
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // execvp finds the end of the arguments by this null pointer.
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// waitpid with a deadline; the exit code, -1 for a signal, nullopt on time out.
std::optional<int> reap(pid_t pid, double seconds) {
  auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0) return -1;
    // Tested after the poll, so even 0 seconds polls at least once; running() relies on that.
    if (Clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

std::string read_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv, const EnvChanges& env,
                                                  const std::string& stdout_path, const std::string& stderr_path) {
  pid_t pid = spawn(argv, env, stdout_path, stderr_path);
  if (pid < 0) return nullptr;
  std::unique_ptr<ChildProcess> c(new ChildProcess());
  c->pid_ = pid;
  c->out_path_ = stdout_path;
  c->err_path_ = stderr_path;
  return c;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) {
    // SIGKILL cannot be caught, and the reap that follows keeps the dead child from staying behind
    // as a zombie.
    kill(pid_, SIGKILL);
    reap(pid_, 10);
  }
}

bool ChildProcess::running() {
  if (reaped_) return false;
  auto r = reap(pid_, 0);
  if (r) {
    reaped_ = true;
    exit_code_ = *r;
  }
  return !reaped_;
}

std::optional<std::string> ChildProcess::wait_for_line(const std::string& prefix, double seconds) {
  auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    std::istringstream lines(stdout_text());
    std::string line;
    while (std::getline(lines, line)) {
      // getline reaches the end of the stream on a line without its newline. Such a line may be
      // half written, say "port 80" of "port 8080", so it is left for the next round.
      if (line.rfind(prefix, 0) == 0 && !lines.eof()) return line;
    }
    if (!running() || Clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int ChildProcess::stop(int sig, double seconds) {
  if (!reaped_) kill(pid_, sig);
  return wait(seconds);
}

int ChildProcess::wait(double seconds) {
  if (reaped_) return exit_code_;
  auto r = reap(pid_, seconds);
  // A timeout leaves `reaped_` false, so a later wait, stop or the destructor can still deal with
  // the child.
  if (!r) return -1;
  reaped_ = true;
  exit_code_ = *r;
  return exit_code_;
}

std::string ChildProcess::stdout_text() const { return read_text(out_path_); }
std::string ChildProcess::stderr_text() const { return read_text(err_path_); }

CommandResult run_command(const std::vector<std::string>& argv, const EnvChanges& env, double seconds) {
  CommandResult r;
  char tmpl[] = "/tmp/vellmora-cmd-XXXXXX";
  if (!mkdtemp(tmpl)) return r;
  std::string dir = tmpl;
  auto child = ChildProcess::start(argv, env, dir + "/out", dir + "/err");
  if (child) {
    r.exit_code = child->wait(seconds);
    // -1 means either a signal or a timeout. running() tells them apart, so only a child that is
    // still alive gets killed.
    if (r.exit_code == -1 && child->running()) child->stop(SIGKILL, 10);
    r.out = child->stdout_text();
    r.err = child->stderr_text();
  }
  std::error_code ec;
  // Comes after both files have been read. The error_code form reports a failed removal without
  // throwing, so the result is still returned.
  std::filesystem::remove_all(dir, ec);
  return r;
}

int free_loopback_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname then reads back which one it was, in
  // network byte order.
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  close(fd);
  return port;
}

}  // namespace testing_support
