/*
 * Answers questions about the process from the real sources (getenv, the clocks, build macros)
 * unless a test value is set, which then wins at the moment of reading. Programs are started with
 * fork and exec on an argument vector: detached for web links, or with a pipe for callers that
 * want the output. local_date() builds on unix_time(), so a test that sets the time moves the
 * calendar too. os() returns its own static object unless g_override points to another.
 */
#include "engine/os/os.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__ANDROID__)
#include <SDL.h>
#endif

namespace engine {

namespace {

// Set during static initialisation; ticks_msec() subtracts it, so the steady clock's arbitrary
// origin does not show in the result.
const std::chrono::steady_clock::time_point kProcessStart = std::chrono::steady_clock::now();

const char* build_platform_name() {
#if defined(__ANDROID__)
  return "Android";
#elif defined(__linux__)
  return "Linux";
#elif defined(_WIN32)
  return "Windows";
#elif defined(__APPLE__)
  return "macOS";
#else
  return "Unknown";
#endif
}

bool build_is_debug() {
#if defined(VELLMORA_DEBUG_BUILD) && VELLMORA_DEBUG_BUILD
  return true;
#else
  return false;
#endif
}

// ASCII letters only, so the result does not change with the locale.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Starts `argv` detached: the intermediate child exits at once (so no zombie is
// left to reap) and the grandchild reports a failed exec through a close-on-exec
// pipe, which closes without data when the exec succeeded.
std::vector<char*> argv_of(const std::vector<std::string>& args) {
  // The pointers lead into the strings of `args`, which must outlive this vector unchanged. exec
  // finds the end of the list by the closing null pointer.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

bool spawn_detached(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  // Built before the fork: in the child of a threaded program another thread's allocator lock may
  // stay held for good, so the child should not allocate.
  std::vector<char*> argv = argv_of(args);

  pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (child == 0) {
    ::close(fds[0]);
    pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::setsid();
      int devnull = ::open("/dev/null", O_RDWR);
      if (devnull >= 0) {
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        // If the parent ran with a standard stream closed, open() may itself have returned 0, 1 or
        // 2, and closing that would undo the redirection.
        if (devnull > 2) ::close(devnull);
      }
      ::execvp(argv[0], argv.data());
      // Reached only when execvp() failed, since a successful exec does not return.
      int err = errno;
      ssize_t ignored = ::write(fds[1], &err, sizeof err);
      (void)ignored;
      ::_exit(127);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  ::close(fds[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  bool forked = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  int err = 0;
  ssize_t n;
  do {
    // Waits until the grandchild execs, which closes its write end and gives n == 0, or sends its
    // errno, which gives n > 0. The end of the pipe can only be seen because the parent has closed
    // its own write end.
    n = ::read(fds[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  ::close(fds[0]);
  // An empty pipe alone proves nothing: if the second fork failed, nobody wrote either, and only
  // the exit status 1 tells.
  return forked && n == 0;
}

bool system_open_url(const std::string& url) {
#if defined(__ANDROID__)
  return SDL_OpenURL(url.c_str()) == 0;
#elif defined(__APPLE__)
  return spawn_detached({"open", url});
#else
  return spawn_detached({"xdg-open", url});
#endif
}

// Not owned; null means the static object in os().
OS* g_override = nullptr;

}  // namespace

bool spawn_reading(const std::vector<std::string>& args, int* pid, int* out_fd) {
  if (args.empty()) return false;
  int fds[2];
  // Both ends close on exec, but the copy that dup2() places on descriptor 1 does not inherit the
  // flag, so the new program keeps its output.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  std::vector<char*> argv = argv_of(args);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (child == 0) {
    const int devnull = ::open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      ::dup2(devnull, 0);
      ::dup2(devnull, 2);
    }
    ::dup2(fds[1], 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  *pid = child;
  *out_fd = fds[0];
  // Means that the fork worked. A failed execv() shows later as exit status 127, which
  // SystemFileDialog::poll() turns into a message.
  return true;
}

OS::OS() { reset_for_tests(); }

void OS::reset_for_tests() {
  args_.clear();
  env_overrides_.clear();
  platform_name_ = build_platform_name();
  debug_build_ = build_is_debug();
  features_.clear();
  // The tags are derived from platform_name_ and debug_build_, so both must be set before this
  // point.
  features_.insert(lower(platform_name_));
  features_.insert(platform_name_ == "Android" ? "mobile" : "pc");
  features_.insert(debug_build_ ? "debug" : "release");
  clear_time_overrides();
  url_opener_ = nullptr;
  clear_quit();
}

void OS::set_arguments(int argc, const char* const* argv) {
  args_.clear();
  for (int i = 1; i < argc; ++i)
    if (argv[i]) args_.emplace_back(argv[i]);
}

bool OS::has_argument(std::string_view arg) const {
  for (const auto& a : args_)
    if (a == arg) return true;
  return false;
}

std::optional<std::string> OS::get_env(const std::string& name) const {
  // An entry holding nullopt is returned as it is, so getenv() is not asked about a hidden
  // variable.
  if (auto it = env_overrides_.find(name); it != env_overrides_.end()) return it->second;
  if (const char* v = std::getenv(name.c_str())) return std::string(v);
  return std::nullopt;
}

void OS::set_env_override(const std::string& name, std::optional<std::string> value) {
  env_overrides_[name] = std::move(value);
}

bool OS::has_feature(std::string_view tag) const { return features_.find(tag) != features_.end(); }

void OS::set_feature(const std::string& tag, bool on) {
  if (on)
    features_.insert(tag);
  else
    features_.erase(tag);
}

void OS::set_debug_build(bool on) {
  debug_build_ = on;
  // Both tags go first, so exactly one of them remains whatever set_feature() did before.
  features_.erase("debug");
  features_.erase("release");
  features_.insert(on ? "debug" : "release");
}

bool OS::has_display() const {
  if (has_argument("--headless")) return false;
  // Other drivers decide nothing here: "x11" falls through, and on a desktop the answer then
  // depends on DISPLAY and WAYLAND_DISPLAY.
  auto driver = get_env("SDL_VIDEODRIVER");
  if (driver) {
    std::string d = lower(*driver);
    if (d == "dummy") return false;
    if (d == "offscreen") return true;
  }
  if (platform_name_ == "Android") return true;
  auto set = [&](const char* name) {
    auto v = get_env(name);
    return v && !v->empty();
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

std::uint64_t OS::ticks_msec() const {
  // advance_ticks_msec() reads through here, so its first call freezes the real count plus its
  // step, and later calls add to that.
  if (fake_ticks_) return *fake_ticks_;
  auto d = std::chrono::steady_clock::now() - kProcessStart;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

double OS::unix_time() const {
  if (fake_unix_) return *fake_unix_;
  auto d = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(d).count();
}

CalendarDate OS::local_date() const {
  if (fake_date_) return *fake_date_;
  double t = unix_time();
  CalendarDate out;
  // NaN and infinity have no time_t value; the default date, Thursday 1970-01-01, is returned
  // instead.
  if (!std::isfinite(t)) return out;
  // Rounds down before 1970 as well: -0.5 becomes -1, the last second of 1969 in UTC, where a
  // plain cast would give 0.
  std::time_t secs = static_cast<std::time_t>(std::floor(t));
  std::tm tm{};
  if (!::localtime_r(&secs, &tm)) return out;
  // tm counts years from 1900 and months from 0, so 100 and 0 mean January 2000.
  out.year = tm.tm_year + 1900;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.weekday = tm.tm_wday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  return out;
}

void OS::clear_time_overrides() {
  fake_ticks_.reset();
  fake_unix_.reset();
  fake_date_.reset();
}

bool OS::is_web_url(std::string_view url) {
  auto starts = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  std::size_t host_at;
  if (starts("https://"))
    host_at = 8;
  else if (starts("http://"))
    host_at = 7;
  else
    return false;
  if (url.size() > 8192) return false;
  // Unsigned, because with a signed char the bytes of UTF-8 text from 0x80 up would be negative
  // and count as control characters.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  // A host must follow the scheme.
  return host_at < url.size() && url[host_at] != '/' && url[host_at] != '?' && url[host_at] != '#';
}

bool OS::open_url(const std::string& url) {
  if (!is_web_url(url)) return false;
  if (url_opener_) return url_opener_(url);
  return system_open_url(url);
}

void OS::quit(int exit_code) {
  quit_requested_ = true;
  exit_code_ = exit_code;
}

OS& os() {
  static OS instance;
  return g_override ? *g_override : instance;
}

// Scopes nest: each one remembers the override before it and puts it back, so they must end in
// reverse order. The replacement has to outlive its scope.
ScopedOsOverride::ScopedOsOverride(OS& replacement) : previous_(g_override) { g_override = &replacement; }
ScopedOsOverride::~ScopedOsOverride() { g_override = previous_; }

}  // namespace engine
