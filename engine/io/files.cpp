#include "engine/io/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/os/os.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// Wins over the environment while set; an empty optional brings the environment's folder back.
std::optional<fs::path> g_user_dir_override;
WriteStage g_fail_stage = WriteStage::None;

constexpr std::string_view kUserScheme = "user://";
constexpr std::string_view kResScheme = "res://";

// Fires once: the stage is cleared as it is taken, so the next write runs normally.
bool take_fault(WriteStage stage) {
  if (g_fail_stage != stage) return false;
  g_fail_stage = WriteStage::None;
  return true;
}

std::string describe(const char* what, const fs::path& p, int err) {
  return std::string(what) + " " + p.string() + ": " + std::strerror(err);
}

// Falls back to the path as given when the current folder cannot be determined.
fs::path absolute_or_same(const fs::path& p) {
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  return ec ? p : a;
}

std::string home_dir() {
  if (auto h = os().get_env("HOME"); h && !h->empty()) return *h;
  struct passwd pw {};
  struct passwd* res = nullptr;
  char buf[4096];
  // getpwuid_r returns 0 even when the user has no entry and then leaves res null, so both are
  // tested.
  if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_dir) return res->pw_dir;
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  return ec ? std::string("/tmp") : tmp.string();
}

fs::path environment_user_dir() {
  if (auto v = os().get_env("VELLMORA_USER_DIR"); v && !v->empty()) return absolute_or_same(*v);
  // XDG says a relative XDG_DATA_HOME is invalid and must be ignored.
  if (auto x = os().get_env("XDG_DATA_HOME"); x && !x->empty() && (*x)[0] == '/') return fs::path(*x) / "vellmora";
  return fs::path(home_dir()) / ".local" / "share" / "vellmora";
}

bool has_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// Writes through "target.tmp" and renames over the target on commit.
class AtomicFile {
public:
  // The temporary sits beside its target because rename() cannot cross file systems.
  explicit AtomicFile(fs::path target) : target_(std::move(target)), tmp_(target_.string() + ".tmp") {}
  // Covers each early return: a write that never reached the end of commit() leaves no temporary
  // behind. After a successful commit this does nothing.
  ~AtomicFile() { abort(); }

  Status open() {
    std::error_code ec;
    // Checked up front, since otherwise the problem would only show at the rename, after all the
    // data was written.
    if (fs::is_directory(target_, ec)) return fail(IoError::IsDirectory, "cannot replace folder " + target_.string());
    if (take_fault(WriteStage::Open)) return fail(IoError::OpenFailed, describe("cannot create", tmp_, EIO));
    // A stray temporary from an earlier run is replaced, never written through
    // (it could be a link to some other file).
    ::unlink(tmp_.c_str());
    fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) return fail(IoError::OpenFailed, describe("cannot create", tmp_, errno));
    // Set only once the file is ours, so that a failed open does not make abort() delete something
    // another process put there.
    created_ = true;
    return Status::success();
  }

  // May be called repeatedly; copy_file sends one chunk at a time and each is appended.
  Status write(std::string_view data) {
    if (take_fault(WriteStage::Write)) return fail(IoError::WriteFailed, describe("cannot write", tmp_, ENOSPC));
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
      ssize_t n = ::write(fd_, p, left);
      if (n < 0) {
        // A signal arrived before anything was written, so the same bytes are tried again.
        if (errno == EINTR) continue;
        return fail(IoError::WriteFailed, describe("cannot write", tmp_, errno));
      }
      if (n == 0) return fail(IoError::WriteFailed, describe("cannot write", tmp_, ENOSPC));
      // write() may take only part of the data: if 4096 of 10000 bytes go out, the loop carries on
      // with the remaining 5904.
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    return Status::success();
  }

  Status commit() {
    if (take_fault(WriteStage::Sync)) return fail(IoError::SyncFailed, describe("cannot sync", tmp_, EIO));
    // The data must reach the disk before the rename. Otherwise a power cut could leave the new
    // name pointing at an empty or partial file.
    if (::fsync(fd_) != 0) return fail(IoError::SyncFailed, describe("cannot sync", tmp_, errno));
    int fd = fd_;
    // Forgotten before the close, because the descriptor must not be closed a second time by
    // abort() even if close() reports an error. Its number could already belong to another file.
    fd_ = -1;
    bool fault = take_fault(WriteStage::Close);
    int rc = ::close(fd);
    int err = fault ? EIO : errno;
    if (fault || rc != 0) return fail(IoError::CloseFailed, describe("cannot close", tmp_, err));
    if (take_fault(WriteStage::Rename)) return fail(IoError::RenameFailed, describe("cannot replace", target_, EIO));
    if (::rename(tmp_.c_str(), target_.c_str()) != 0)
      return fail(IoError::RenameFailed, describe("cannot replace", target_, errno));
    // The temporary name no longer exists, so abort() has nothing to unlink.
    created_ = false;
    sync_folder();
    return Status::success();
  }

  void abort() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
    if (created_) {
      ::unlink(tmp_.c_str());
      created_ = false;
    }
  }

private:
  Status fail(IoError code, std::string msg) {
    // The message was built before this call, so the clean-up cannot disturb the errno it
    // describes.
    abort();
    return Status::failure(code, std::move(msg));
  }

  // Makes the rename itself durable; not every file system allows it.
  void sync_folder() {
    fs::path dir = target_.parent_path();
    // A bare file name has no parent part and lives in the current folder.
    if (dir.empty()) dir = ".";
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // By now the new content is in place, so a folder that cannot be synced does not turn the
    // write into a failure.
    if (dfd < 0) return;
    ::fsync(dfd);
    ::close(dfd);
  }

  fs::path target_;
  fs::path tmp_;
  int fd_ = -1;
  bool created_ = false;
};

// Owns one descriptor and closes it on scope exit; a negative value means there is none. Copying
// is disabled because two owners would close the same number twice.
class Fd {
public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

private:
  int fd_;
};

Status refused(std::string_view path) {
  // Cut to 256 bytes to keep the message short for a very long path.
  return Status::failure(IoError::InvalidPath, "refused path \"" + std::string(path.substr(0, 256)) + "\"");
}

}  // namespace

// User folder --------------------------------------------------------------------

fs::path user_dir() {
  fs::path dir = g_user_dir_override ? *g_user_dir_override : environment_user_dir();
  std::error_code ec;
  // A failure to create the folder is not reported here; it shows up when a file inside is opened.
  if (!fs::is_directory(dir, ec)) fs::create_directories(dir, ec);
  return dir;
}

void set_user_dir_override(std::optional<fs::path> dir) { g_user_dir_override = std::move(dir); }

// Compares whole segments of the text without touching the disk: "a/../b" and "a/.." are refused,
// while "a..b" passes.
bool is_contained_name(std::string_view rel) {
  if (rel.empty() || has_nul(rel) || rel.front() == '/') return false;
  std::size_t start = 0;
  // The `<=` lets a trailing slash yield one last empty segment; start then becomes size + 1 and
  // the loop ends.
  while (start <= rel.size()) {
    std::size_t end = rel.find('/', start);
    if (end == std::string_view::npos) end = rel.size();
    if (rel.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// Gives nullopt for an empty path, one with a NUL byte (C calls would cut it short there) or a
// scheme path that is not contained. A path without a scheme is used as it stands, so a relative
// one depends on the current folder.
std::optional<fs::path> resolve_path(std::string_view path) {
  if (path.empty() || has_nul(path)) return std::nullopt;
  if (path.starts_with(kUserScheme)) {
    std::string_view rel = path.substr(kUserScheme.size());
    if (rel.empty()) return user_dir();
    if (!is_contained_name(rel)) return std::nullopt;
    return user_dir() / fs::path(rel);
  }
  if (path.starts_with(kResScheme)) {
    fs::path p = data_path(path.substr(kResScheme.size()));
    if (p.empty()) return std::nullopt;
    return p;
  }
  return fs::path(path);
}

// Reading ------------------------------------------------------------------------

namespace {

// Opens a file for reading; a folder is refused, and so is anything that is not a
// regular file (a FIFO or a device would block or never end). O_NONBLOCK keeps
// the open itself from waiting on a FIFO; it changes nothing for regular files.
Status open_source(const fs::path& p, Fd& fd, struct stat& st) {
  fd.reset(::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    // Saved first, because building the message may change errno.
    int err = errno;
    return Status::failure(err == ENOENT ? IoError::NotFound : IoError::OpenFailed, describe("cannot open", p, err));
  }
  // Asks about the open descriptor rather than the path, so the answer holds for the very file
  // that will be read.
  if (::fstat(fd.get(), &st) != 0) return Status::failure(IoError::ReadFailed, describe("cannot read", p, errno));
  if (S_ISDIR(st.st_mode)) return Status::failure(IoError::IsDirectory, p.string() + " is a folder");
  if (!S_ISREG(st.st_mode)) return Status::failure(IoError::ReadFailed, p.string() + " is not a regular file");
  return Status::success();
}

// Reads the file to its end, handing each chunk to `sink`.
template <class Sink>
Status pump(int fd, const fs::path& p, Sink&& sink) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::failure(IoError::ReadFailed, describe("cannot read", p, errno));
    }
    if (n == 0) return Status::success();
    // The view points into buf and is valid only during this call. The first failure from the sink
    // ends the loop and becomes the result.
    if (auto s = sink(std::string_view(buf, static_cast<std::size_t>(n))); !s) return s;
  }
}

struct PathPair {
  fs::path from, to;
};
// Both paths are settled before anything is opened, so a refused target leaves the source
// untouched.
Result<PathPair> resolve_pair(std::string_view from, std::string_view to) {
  auto a = resolve_path(from);
  if (!a) return Result<PathPair>::failure(refused(from));
  auto b = resolve_path(to);
  if (!b) return Result<PathPair>::failure(refused(to));
  return Result<PathPair>::success({std::move(*a), std::move(*b)});
}

}  // namespace

Result<std::string> read_file(std::string_view path, std::size_t max_bytes) {
  using R = Result<std::string>;
  auto p = resolve_path(path);
  if (!p) return R::failure(refused(path));
  Fd fd(-1);
  struct stat st {};
  if (auto s = open_source(*p, fd, st); !s) return R::failure(std::move(s));
  Status too_large = Status::failure(IoError::TooLarge, p->string() + " is larger than the limit");
  // Refuses early, before memory is reserved. A file of exactly max_bytes is still accepted.
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return R::failure(too_large);
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  Status s = pump(fd.get(), *p, [&](std::string_view chunk) {
    // The size from fstat is only a snapshot: the file may grow while it is read, and some special
    // files report 0, so the limit is applied again to the real bytes.
    if (out.size() + chunk.size() > max_bytes) return too_large;
    out.append(chunk);
    return Status::success();
  });
  if (!s) return R::failure(std::move(s));
  return R::success(std::move(out));
}

bool file_exists(std::string_view path) {
  auto p = resolve_path(path);
  std::error_code ec;
  return p && fs::is_regular_file(*p, ec);
}

bool dir_exists(std::string_view path) {
  auto p = resolve_path(path);
  std::error_code ec;
  return p && fs::is_directory(*p, ec);
}

// Writing ------------------------------------------------------------------------

Status write_file_atomic(std::string_view path, std::string_view data) {
  auto p = resolve_path(path);
  if (!p) return refused(path);
  AtomicFile f(*p);
  if (auto s = f.open(); !s) return s;
  if (auto s = f.write(data); !s) return s;
  return f.commit();
}

Status copy_file(std::string_view from, std::string_view to) {
  auto paths = resolve_pair(from, to);
  if (!paths) return paths.status;
  Fd in(-1);
  struct stat st {};
  // The source comes first, so a missing one is reported before a temporary is created.
  if (auto s = open_source(paths->from, in, st); !s) return s;
  AtomicFile out(paths->to);
  if (auto s = out.open(); !s) return s;
  if (auto s = pump(in.get(), paths->from, [&](std::string_view chunk) { return out.write(chunk); }); !s) return s;
  return out.commit();
}

Status rename_file(std::string_view from, std::string_view to) {
  auto paths = resolve_pair(from, to);
  if (!paths) return paths.status;
  // Replaces an existing target file in one step. It does not copy, so a move to another file
  // system fails with RenameFailed.
  if (::rename(paths->from.c_str(), paths->to.c_str()) != 0) {
    int err = errno;
    return Status::failure(err == ENOENT ? IoError::NotFound : IoError::RenameFailed,
                           describe("cannot rename", paths->from, err));
  }
  return Status::success();
}

Status remove_file(std::string_view path) {
  auto p = resolve_path(path);
  if (!p) return refused(path);
  if (::unlink(p->c_str()) != 0) {
    int err = errno;
    IoError code = err == ENOENT ? IoError::NotFound : (err == EISDIR ? IoError::IsDirectory : IoError::RemoveFailed);
    std::error_code ec;
    // Linux answers EISDIR for a folder, but POSIX allows EPERM, so other errors are checked
    // against the path itself.
    if (code == IoError::RemoveFailed && fs::is_directory(*p, ec)) code = IoError::IsDirectory;
    return Status::failure(code, describe("cannot remove", *p, err));
  }
  return Status::success();
}

Status make_dirs(std::string_view path) {
  auto p = resolve_path(path);
  if (!p) return refused(path);
  std::error_code ec;
  if (fs::is_directory(*p, ec)) return Status::success();
  fs::create_directories(*p, ec);
  if (ec || !fs::is_directory(*p)) return Status::failure(IoError::WriteFailed, "cannot create folder " + p->string() + ": " + (ec ? ec.message() : "a file is in the way"));
  return Status::success();
}

Result<std::vector<DirEntry>> list_dir(std::string_view path) {
  using R = Result<std::vector<DirEntry>>;
  auto p = resolve_path(path);
  if (!p) return R::failure(refused(path));
  std::error_code ec;
  if (!fs::exists(*p, ec)) return R::failure(IoError::NotFound, p->string() + " does not exist");
  if (!fs::is_directory(*p, ec)) return R::failure(IoError::ReadFailed, p->string() + " is not a folder");
  std::vector<DirEntry> out;
  fs::directory_iterator it(*p, ec), end;
  if (ec) return R::failure(IoError::OpenFailed, "cannot list " + p->string() + ": " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) return R::failure(IoError::ReadFailed, "cannot list " + p->string() + ": " + ec.message());
    // Kept apart from ec, so an entry whose type cannot be read is listed as a non-folder and does
    // not fail the listing.
    std::error_code dec;
    out.push_back({it->path().filename().string(), it->is_directory(dec)});
  }
  // Directory order is unspecified, so sorting makes the result repeatable. The comparison is by
  // byte: "B" comes before "a".
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return R::success(std::move(out));
}

// Game data ----------------------------------------------------------------------

std::vector<fs::path> data_roots() {
  // When set, this is the sole root, with no fallback to the others.
  if (auto d = os().get_env("VELLMORA_DATA_DIR"); d && !d->empty()) return {absolute_or_same(*d)};
  std::vector<fs::path> roots;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && !exe.empty()) roots.push_back(exe.parent_path());
#ifdef VELLMORA_SOURCE_DIR
  fs::path src = VELLMORA_SOURCE_DIR;
  // Skips a second search of the same folder when the program runs from the source folder.
  if (roots.empty() || roots.front() != src) roots.push_back(src);
#endif
  // Keeps the list non-empty, which data_path needs for its roots.front().
  if (roots.empty()) roots.push_back(fs::current_path(ec));
  return roots;
}

// Roots are tried in order and the first that has the file wins. An empty result means the name
// was refused, not that the file is missing.
fs::path data_path(std::string_view rel) {
  if (rel.starts_with(kResScheme)) rel.remove_prefix(kResScheme.size());
  if (!is_contained_name(rel)) return {};
  auto roots = data_roots();
  std::error_code ec;
  for (const auto& r : roots) {
    fs::path p = r / fs::path(rel);
    if (fs::exists(p, ec)) return p;
  }
  // Found nowhere: a path under the first root still lets the caller's open fail with NotFound and
  // a readable name.
  return roots.front() / fs::path(rel);
}

void fail_next_write_for_tests(WriteStage stage) { g_fail_stage = stage; }

}  // namespace engine
