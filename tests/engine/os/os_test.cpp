/*
 * Exercises arguments, environment, features, display detection, clocks and link opening, mostly
 * on a fresh local OS object whose overrides belong to that test. Calls to setenv change the whole
 * process instead, so the tests that replace PATH save the old value and put it back. One test
 * swaps the object behind engine::os() for the length of a scope. Link opening is checked first
 * through an injected opener, then through a script found on PATH.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <sys/stat.h>

#include "engine/os/os.h"
#include "tests/support/test_support.h"

using engine::CalendarDate;
using engine::OS;

TEST(Os, ArgumentsDropProgramName) {
  OS o;
  const char* argv[] = {"/usr/bin/vellmora", "--test-mode", "--server"};
  o.set_arguments(3, argv);
  EXPECT_EQ(o.user_arguments(), (std::vector<std::string>{"--test-mode", "--server"}));
  EXPECT_TRUE(o.has_argument("--test-mode"));
  EXPECT_FALSE(o.has_argument("/usr/bin/vellmora"));
  // Arguments match whole, so a prefix of --test-mode does not count.
  EXPECT_FALSE(o.has_argument("--test"));
}

TEST(Os, EnvironmentOverridesWinAndCanHide) {
  OS o;
  ::setenv("VELLMORA_OS_TEST_VAR", "real", 1);
  EXPECT_EQ(o.get_env("VELLMORA_OS_TEST_VAR"), "real");
  o.set_env_override("VELLMORA_OS_TEST_VAR", "fake");
  EXPECT_EQ(o.get_env("VELLMORA_OS_TEST_VAR"), "fake");
  // An override of nullopt hides the variable although the process still holds "real"; clearing
  // the overrides lets that value show again.
  o.set_env_override("VELLMORA_OS_TEST_VAR", std::nullopt);
  EXPECT_FALSE(o.get_env("VELLMORA_OS_TEST_VAR").has_value());
  o.clear_env_overrides();
  EXPECT_EQ(o.get_env("VELLMORA_OS_TEST_VAR"), "real");
  ::unsetenv("VELLMORA_OS_TEST_VAR");
  // The same object sees the unsetenv, so the value is looked up at each read and not kept from an
  // earlier one.
  EXPECT_FALSE(o.get_env("VELLMORA_OS_TEST_VAR").has_value());
}

TEST(Os, PlatformFeaturesAndBuildFlag) {
  OS o;
  EXPECT_EQ(o.platform_name(), "Linux");
  EXPECT_TRUE(o.has_feature("linux"));
  EXPECT_TRUE(o.has_feature("pc"));
  EXPECT_FALSE(o.has_feature("mobile"));
#if defined(VELLMORA_DEBUG_BUILD) && VELLMORA_DEBUG_BUILD
  EXPECT_TRUE(o.is_debug_build());
  EXPECT_TRUE(o.has_feature("debug"));
#else
  EXPECT_FALSE(o.is_debug_build());
  EXPECT_TRUE(o.has_feature("release"));
#endif
  o.set_feature("mobile", true);
  // The debug flag drives the feature names too: turning it off makes "release" true and "debug"
  // false, whichever build runs the test.
  o.set_debug_build(false);
  EXPECT_TRUE(o.has_feature("mobile"));
  EXPECT_FALSE(o.is_debug_build());
  EXPECT_TRUE(o.has_feature("release"));
  EXPECT_FALSE(o.has_feature("debug"));
  o.reset_for_tests();
  EXPECT_FALSE(o.has_feature("mobile"));
}

TEST(Os, DisplayDetection) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> driver, display, wayland;
    bool expected;
  };
  // The columns are arguments, driver, display, wayland and expected result. --headless wins even
  // over the offscreen driver. The dummy driver means no display although :0 is set, while
  // offscreen counts as one with neither display variable present. An empty DISPLAY is treated
  // like an unset one.
  const Case cases[] = {
      {{}, std::nullopt, ":0", std::nullopt, true},
      {{}, std::nullopt, std::nullopt, "wayland-0", true},
      {{}, std::nullopt, std::nullopt, std::nullopt, false},
      {{}, std::nullopt, "", std::nullopt, false},
      {{"--headless"}, std::nullopt, ":0", std::nullopt, false},
      {{}, "dummy", ":0", std::nullopt, false},
      {{}, "offscreen", std::nullopt, std::nullopt, true},
      {{"--headless"}, "offscreen", ":0", std::nullopt, false},
      {{}, "x11", ":0", std::nullopt, true},
  };
  for (const auto& c : cases) {
    OS o;
    o.set_user_arguments(c.args);
    // All three variables are overridden in each case, with nullopt hiding them, so the desktop
    // session running the tests cannot change the answer.
    o.set_env_override("SDL_VIDEODRIVER", c.driver);
    o.set_env_override("DISPLAY", c.display);
    o.set_env_override("WAYLAND_DISPLAY", c.wayland);
    EXPECT_EQ(o.has_display(), c.expected) << "driver " << c.driver.value_or("-") << " display "
                                           << c.display.value_or("-") << " wayland " << c.wayland.value_or("-");
  }
}

TEST(Os, ClocksAndCalendarAreInjectable) {
  OS o;
  o.set_ticks_msec(1000);
  EXPECT_EQ(o.ticks_msec(), 1000u);
  o.advance_ticks_msec(250);
  EXPECT_EQ(o.ticks_msec(), 1250u);

  // 2024-02-29 12:00:00 UTC, a Thursday. Noon keeps the local day the same in
  // every zone within +-11 h; pin TZ so the test is exact anyway.
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  o.set_unix_time(1709208000.5);
  EXPECT_DOUBLE_EQ(o.unix_time(), 1709208000.5);
  CalendarDate d = o.local_date();
  EXPECT_EQ(d.year, 2024);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.day, 29);
  EXPECT_EQ(d.weekday, 4);
  EXPECT_EQ(d.hour, 12);

  // The weekday comes fourth, before the hour: this Tuesday is 2, as the Thursday above is 4. The
  // fixed date wins although the unix time set earlier is still in force.
  CalendarDate fixed{2030, 12, 31, 2, 23, 59, 59};
  o.set_local_date(fixed);
  EXPECT_EQ(o.local_date(), fixed);
  o.clear_time_overrides();
  EXPECT_GT(o.unix_time(), 1.6e9);
}

TEST(Os, ScopedOverrideReplacesTheSingleton) {
  OS fake;
  fake.set_user_arguments({"--server"});
  {
    engine::ScopedOsOverride guard(fake);
    EXPECT_TRUE(engine::os().has_argument("--server"));
    // quit() records the request and the code without ending the process. Both land in the fake,
    // and the object that returns after the scope shows neither.
    engine::os().quit(3);
  }
  EXPECT_TRUE(fake.quit_requested());
  EXPECT_EQ(fake.exit_code(), 3);
  EXPECT_FALSE(engine::os().has_argument("--server"));
  EXPECT_FALSE(engine::os().quit_requested());
}

TEST(Os, OpenUrlAcceptsOnlyWebLinks) {
  OS o;
  std::vector<std::string> opened;
  // The opener reports success each time, so a false from open_url comes from its own check of the
  // link. The list shows whether a refused link got this far.
  o.set_url_opener([&](const std::string& u) {
    opened.push_back(u);
    return true;
  });
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/download", true},
      {"http://example.com", true},
      {"HTTPS://Example.com/a?b=c#d", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"-https://example.com", false},
      {"https://", false},
      {"https:///path", false},
      {"https://exa mple.com", false},
      {"https://example.com/\n--help", false},
      {"ftp://example.com", false},
      {"", false},
  };
  for (auto [url, ok] : cases) {
    opened.clear();
    EXPECT_EQ(o.open_url(url), ok) << url;
    EXPECT_EQ(opened.size(), ok ? 1u : 0u) << url;
  }
}

// The real opener runs xdg-open from PATH with the link as one argument: shell
// syntax inside the link stays literal text.
TEST(Os, OpenUrlStartsOpenerWithoutShell) {
  testing_support::TempDir dir;
  auto log = dir.path() / "args.txt";
  auto marker = dir.path() / "pwned";
  auto script = dir.path() / "xdg-open";
  {
    // The inner block closes the stream before the script runs: its text must be on disk, and
    // Linux refuses to execute a file still open for writing.
    std::ofstream s(script);
    // The script logs its argument count, a bar and the first argument, so a link passed whole
    // gives "1|" and then the link.
    s << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << log.string() << "'\n";
  }
  ::chmod(script.c_str(), 0755);
  // The old value is copied into a string because setenv may invalidate the pointer from getenv.
  // The temporary directory then goes in front, so its xdg-open is found before an installed one.
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.str() + ":" + old_path).c_str(), 1);

  OS o;
  // A shell would run the touch and create the marker file. ${IFS} takes the place of a space,
  // which open_url would refuse.
  std::string url = "https://example.com/?q=$(touch${IFS}" + marker.string() + ");x=`id`&y=1";
  EXPECT_TRUE(o.open_url(url));
  std::string got;
  // The script may finish after open_url returns, so the log is polled up to 200 times, 10 ms
  // apart, or about two seconds.
  for (int i = 0; i < 200 && got.empty(); ++i) {
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    got = ss.str();
    if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(got, "1|" + url);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(Os, OpenUrlReportsMissingOpener) {
  // With only an empty directory on PATH there is no xdg-open to start, so even a valid link
  // returns false.
  testing_support::TempDir empty;
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", empty.str().c_str(), 1);
  OS o;
  EXPECT_FALSE(o.open_url("https://example.com"));
  ::setenv("PATH", old_path.c_str(), 1);
}
