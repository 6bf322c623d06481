#pragma once
// Process-wide operating-system services: arguments, environment, platform and
// feature tags, display detection, clocks and the calendar, opening web links,
// and a quit request that game code can raise from anywhere.
//
// engine::os() is the one instance the program uses. Tests either configure it
// through the setters below (and call reset_for_tests() afterwards) or install
// their own OS object with ScopedOsOverride, so nothing a test runs depends on
// the wall clock, the real environment or the machine's display.
//
// Quitting: the scene tree has its own quit(code). Code that holds no tree (a
// service, a module builder) calls os().quit(code). The main loop ends the run
// when either tree.quit_requested() or os().quit_requested() is set, and exits
// with the code of whichever was raised (the tree's first when both are):
//
//   while (!tree.quit_requested() && !engine::os().quit_requested()) tree.iteration(dt);
//   return tree.quit_requested() ? tree.exit_code() : engine::os().exit_code();
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A day of the local calendar. weekday: 0 = Sunday .. 6 = Saturday; month 1..12.
struct CalendarDate {
  int year = 1970;
  int month = 1;
  int day = 1;
  int weekday = 4;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const CalendarDate&) const = default;
};

class OS {
public:
  OS();

  // Arguments ------------------------------------------------------------------
  // main() hands over its arguments; argv[0] (the program) is dropped.
  void set_arguments(int argc, const char* const* argv);
  void set_user_arguments(std::vector<std::string> args) { args_ = std::move(args); }
  const std::vector<std::string>& user_arguments() const { return args_; }
  bool has_argument(std::string_view arg) const;

  // Environment ----------------------------------------------------------------
  // An override set here wins over the process environment; an override of
  // nullopt makes the variable look unset.
  std::optional<std::string> get_env(const std::string& name) const;
  void set_env_override(const std::string& name, std::optional<std::string> value);
  void clear_env_overrides() { env_overrides_.clear(); }

  // Platform -------------------------------------------------------------------
  // "Linux", "Android", "Windows", "macOS" or "Unknown".
  std::string platform_name() const { return platform_name_; }
  // Tags: the platform in lower case ("linux", "android"), "pc" or "mobile",
  // "debug" or "release".
  bool has_feature(std::string_view tag) const;
  void set_feature(const std::string& tag, bool on);
  void set_platform_name(std::string name) { platform_name_ = std::move(name); }

  // True in builds made with VELLMORA_DEBUG_BUILD=1 (CMake's Debug type).
  bool is_debug_build() const { return debug_build_; }
  void set_debug_build(bool on);

  // A window can be opened: false with --headless, with SDL_VIDEODRIVER=dummy, or
  // on a desktop with neither DISPLAY nor WAYLAND_DISPLAY; SDL_VIDEODRIVER=offscreen
  // always counts as a display (it renders without one).
  bool has_display() const;

  // Time -----------------------------------------------------------------------
  // Milliseconds of a monotonic clock (program start = about 0).
  std::uint64_t ticks_msec() const;
  // Seconds since 1970-01-01 UTC, with a fraction.
  double unix_time() const;
  // The local calendar at unix_time() (or the date set for tests).
  CalendarDate local_date() const;

  // Test clocks. Once set, the values stand until changed or cleared.
  void set_ticks_msec(std::uint64_t ms) { fake_ticks_ = ms; }
  void advance_ticks_msec(std::uint64_t ms) { fake_ticks_ = ticks_msec() + ms; }
  void set_unix_time(double seconds) { fake_unix_ = seconds; }
  void set_local_date(const CalendarDate& d) { fake_date_ = d; }
  void clear_time_overrides();

  // Links ----------------------------------------------------------------------
  // Opens an http:// or https:// link with the system's opener (xdg-open started
  // through an argument vector, never a shell). Anything else is refused.
  // Returns whether the opener was started.
  bool open_url(const std::string& url);
  // Tests (and the headless server) replace the opener; it gets checked URLs only.
  void set_url_opener(std::function<bool(const std::string&)> opener) { url_opener_ = std::move(opener); }
  // A web link that is safe to hand to an opener: http/https scheme, a host, no
  // white space or control characters.
  static bool is_web_url(std::string_view url);

  // Quit -----------------------------------------------------------------------
  void quit(int exit_code = 0);
  bool quit_requested() const { return quit_requested_; }
  int exit_code() const { return exit_code_; }
  void clear_quit() {
    quit_requested_ = false;
    exit_code_ = 0;
  }

  // Back to the state of a freshly started process (arguments and overrides
  // cleared, build flag and features from the build and the platform).
  void reset_for_tests();

private:
  std::vector<std::string> args_;
  std::map<std::string, std::optional<std::string>, std::less<>> env_overrides_;
  std::string platform_name_;
  std::set<std::string, std::less<>> features_;
  bool debug_build_ = false;
  std::optional<std::uint64_t> fake_ticks_;
  std::optional<double> fake_unix_;
  std::optional<CalendarDate> fake_date_;
  std::function<bool(const std::string&)> url_opener_;
  bool quit_requested_ = false;
  int exit_code_ = 0;
};

// Starts the program args[0] (a full path) with `args` as its argument list, never
// through a shell. Its standard output is the non-blocking pipe `out_fd` (the
// caller reads and closes it, and reaps `pid`); standard input and error are
// /dev/null. False when it cannot be started.
bool spawn_reading(const std::vector<std::string>& args, int* pid, int* out_fd);

// The program's OS object (or the test override in force).
OS& os();

// Installs `replacement` as os() for the scope's lifetime.
class ScopedOsOverride {
public:
  explicit ScopedOsOverride(OS& replacement);
  ~ScopedOsOverride();
  ScopedOsOverride(const ScopedOsOverride&) = delete;
  ScopedOsOverride& operator=(const ScopedOsOverride&) = delete;

private:
  OS* previous_;
};

}  // namespace engine
