/*
 * Runs zenity or kdialog as a child process and turns its printed path and exit status into a
 * FileDialogResult. open() picks a tool, builds its arguments and starts it; the caller then
 * repeats poll() until it returns true, or gives up with close(). Between calls pid_ and out_fd_
 * stand for the running child and output_ collects what it has printed. system_music_folder() uses
 * the same pipe reading but waits for its tool.
 */
#include "engine/os/system_file_dialog.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/os/os.h"

namespace engine {

namespace {

// What a dialog may print: one path, never megabytes.
constexpr std::size_t kMaxOutput = 64 * 1024;

bool is_dir(const std::string& p) {
  std::error_code ec;
  // With the error code, a missing or unreadable path gives false instead of an exception.
  return !p.empty() && std::filesystem::is_directory(p, ec);
}

// The full path of `name` on PATH (as os() sees it), or "".
std::string find_on_path(const std::string& name) {
  const std::string path = os().get_env("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  std::size_t at = 0;
  // For "/usr/bin:/bin" (13 bytes) `at` goes 0, 9, 14: the last entry has no colon, so `end`
  // becomes 13 and the next start lies past the text, which ends the loop.
  while (at <= path.size()) {
    std::size_t end = path.find(':', at);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(at, end - at);
    if (!dir.empty()) {
      const std::string full = dir + "/" + name;
      struct stat st{};
      // A folder can pass the X_OK test too, hence the check for a regular file.
      if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(full.c_str(), X_OK) == 0) return full;
    }
    at = end + 1;
  }
  return {};
}

// Reads what the pipe holds now into `out` (up to the cap); false at its end.
bool drain(int fd, std::string& out) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      // Bytes over the cap are still read but dropped, so the child does not block on a full pipe.
      // With 65000 bytes held, 536 of a full 4096 are kept. The inner min keeps the subtraction
      // from going below zero.
      out.append(buf, static_cast<std::size_t>(std::min<std::size_t>(static_cast<std::size_t>(n), kMaxOutput - std::min(kMaxOutput, out.size()))));
      continue;
    }
    if (n == 0) return false;
    // The pipe is non-blocking, so EAGAIN only means that it is empty for now.
    return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

std::string without_last_newline(std::string s) {
  // One newline only, the one the tool adds; a file name may itself end in another.
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

}  // namespace

std::string system_music_folder() {
  const std::string home = os().get_env("HOME").value_or("");
  const std::string tool = find_on_path("xdg-user-dir");
  pid_t pid = -1;
  int fd = -1;
  if (!tool.empty() && spawn_reading({tool, "MUSIC"}, &pid, &fd)) {
    std::string out;
    int status = 0;
    // A small script; give it two seconds at most.
    bool done = false;
    for (int i = 0; i < 200 && !done; ++i) {
      // Read in each round, or a tool with much to print would fill the pipe and not exit.
      drain(fd, out);
      done = ::waitpid(pid, &status, WNOHANG) == pid;
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!done) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    // Takes what was printed between the last read and the exit.
    drain(fd, out);
    ::close(fd);
    const std::string dir = without_last_newline(out);
    // xdg-user-dir answers the home folder itself when no music folder is set.
    const auto same = [](const std::string& a, const std::string& b) {
      std::error_code ec;
      // Compares the folders themselves rather than their spelling, so a link or a trailing slash
      // still matches. An error counts as different.
      return std::filesystem::equivalent(a, b, ec);
    };
    if (done && WIFEXITED(status) && WEXITSTATUS(status) == 0 && is_dir(dir) && !(home.size() && same(dir, home)))
      return dir;
  }
  // Also the way out when the tool is absent, fails, runs out of time or names the home folder.
  if (!home.empty() && is_dir(home + "/Music")) return home + "/Music";
  return {};
}

SystemFileDialog::~SystemFileDialog() { close(); }

SystemFileDialog::Tool SystemFileDialog::available(std::string* path) {
  const std::string desktop = os().get_env("XDG_CURRENT_DESKTOP").value_or("");
  const std::string kdialog = find_on_path("kdialog");
  const std::string zenity = find_on_path("zenity");
  auto pick = [&](Tool t, const std::string& p) {
    if (path) *path = p;
    return t;
  };
  // The variable may be a list separated by colons, so "KDE" is searched for within it. Elsewhere
  // zenity comes first and kdialog is the second choice.
  if (desktop.find("KDE") != std::string::npos && !kdialog.empty()) return pick(Tool::Kdialog, kdialog);
  if (!zenity.empty()) return pick(Tool::Zenity, zenity);
  if (!kdialog.empty()) return pick(Tool::Kdialog, kdialog);
  return pick(Tool::None, "");
}

std::vector<std::string> SystemFileDialog::arguments(Tool tool, const std::string& tool_path,
                                                     const FileDialogRequest& r) {
  // The tool's path comes first because spawn_reading() runs args[0].
  std::vector<std::string> a{tool_path};
  const std::string start = is_dir(r.start_folder) ? r.start_folder : std::string();
  auto joined = [](const std::vector<std::string>& items) {
    std::string s;
    for (const auto& p : items) s += (s.empty() ? "" : " ") + p;
    return s;
  };
  if (tool == Tool::Zenity) {
    a.push_back("--file-selection");
    if (!r.title.empty()) a.insert(a.end(), {"--title", r.title});
    // Zenity wants the name first, "Audio files | *.mp3 *.ogg"; kdialog below wants "*.mp3
    // *.ogg|Audio files", with a newline between filters.
    for (const FileFilter& f : r.filters)
      if (!f.patterns.empty()) a.insert(a.end(), {"--file-filter", f.name + " | " + joined(f.patterns)});
    // A trailing slash opens the folder itself rather than selecting it.
    if (!start.empty()) a.insert(a.end(), {"--filename", start + "/"});
  } else if (tool == Tool::Kdialog) {
    if (!r.title.empty()) a.insert(a.end(), {"--title", r.title});
    a.push_back("--getopenfilename");
    // kdialog takes the folder and the filter by position, so a folder must be given even when
    // none was asked for, or the filter would take its place.
    a.push_back(start.empty() ? os().get_env("HOME").value_or("/") : start);
    std::string filter;
    for (const FileFilter& f : r.filters)
      if (!f.patterns.empty()) filter += (filter.empty() ? "" : "\n") + joined(f.patterns) + "|" + f.name;
    if (!filter.empty()) a.push_back(filter);
  }
  return a;
}

bool SystemFileDialog::open(const FileDialogRequest& request) {
  if (is_open()) return false;
  std::string path;
  const Tool tool = available(&path);
  if (tool == Tool::None) return false;
  output_.clear();
  // spawn_reading() writes pid_ and out_fd_ only on success, so a failed start leaves them as they
  // were.
  return spawn_reading(arguments(tool, path, request), &pid_, &out_fd_);
}

// Does not wait. `result` is left alone until the child has ended, and true comes once for each
// dialog.
bool SystemFileDialog::poll(FileDialogResult& result) {
  if (!is_open()) return false;
  drain(out_fd_, output_);
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == 0) return false;
  // The child may have printed its path after the first read and then exited, so the rest is read
  // before the pipe is closed.
  drain(out_fd_, output_);
  ::close(out_fd_);
  out_fd_ = -1;
  pid_ = -1;
  result = FileDialogResult{};
  const std::string chosen = without_last_newline(output_);
  output_.clear();
  // Either waitpid() failed or a signal ended the child; there is no exit status to read in either
  // case.
  if (r < 0 || !WIFEXITED(status)) {
    result.status = FileDialogResult::Status::Failed;
    result.message = "The file dialog ended unexpectedly.";
  } else if (WEXITSTATUS(status) == 0 && !chosen.empty()) {
    result.status = FileDialogResult::Status::Chosen;
    result.path = chosen;
  } else if (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1) {
    // Status 1 is the tools' answer for a cancelled dialog; status 0 without a path is treated
    // alike.
    result.status = FileDialogResult::Status::Cancelled;
  } else {
    result.status = FileDialogResult::Status::Failed;
    // 127 is what the child in spawn_reading() exits with when execv() fails.
    result.message = WEXITSTATUS(status) == 127 ? "The file dialog could not start." : "The file dialog failed.";
  }
  return true;
}

void SystemFileDialog::close() {
  // The test matters: kill() with -1 would signal every process it may reach. The wait afterwards
  // reaps the child.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (out_fd_ >= 0) ::close(out_fd_);
  pid_ = -1;
  out_fd_ = -1;
  output_.clear();
}

// Requests ------------------------------------------------------------------------

std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
      // Separators in a row make no empty items: "*.mp3, *.ogg" gives two.
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

namespace {
// The whole name must match. For "*.mp3" and "a.b.mp3" the first dot fits but 'm' meets 'b', so
// the star takes in one more byte and the rest is tried again, until ".mp3" fits at the end.
bool wildcard(const char* p, const char* s) {
  // Iterative glob with backtracking to the last '*'.
  const char *star = nullptr, *resume = nullptr;
  while (*s) {
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    // Tested before the plain comparison, or a '*' in the file name would use up the pattern's
    // star as an ordinary character.
    if (*p == '*') {
      star = p++;
      resume = s;
    } else if (*p == '?' || (*p && lower(*p) == lower(*s))) {
      ++p;
      ++s;
    } else if (star) {
      p = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  // Stars left over match nothing, so "a*" accepts "a"; anything else left in the pattern means
  // the name was too short.
  return *p == 0;
}
}  // namespace

bool matches_patterns(const std::string& file_name, const std::vector<std::string>& patterns) {
  if (patterns.empty()) return true;
  for (const auto& p : patterns)
    if (wildcard(p.c_str(), file_name.c_str())) return true;
  return false;
}

}  // namespace engine
