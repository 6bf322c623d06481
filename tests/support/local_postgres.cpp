/*
 * Builds a throwaway PostgreSQL cluster in a fresh folder, starts it on a free loopback port and
 * tears it down again. The constructor runs the whole sequence: find the tools, make the folder,
 * run initdb, write the settings, start the server. A step that fails leaves its reason in error_,
 * which is what ok() tests. The destructor relies on folder_ and started_ to know how far the
 * start got.
 */
#include "tests/support/local_postgres.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/support/child_process.h"

namespace testing_support {

namespace {

// Command output ends in a newline, which would otherwise end up inside the tool paths.
std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// Keeps the last 400 bytes, since the cause of a failure usually stands at the end of a log.
std::string tail(const std::string& s) { return s.size() > 400 ? s.substr(s.size() - 400) : s; }

}  // namespace

LocalPostgres::LocalPostgres(bool durable) {
  if (!start(durable) && error_.empty()) error_ = "PostgreSQL cluster did not start";
}

std::string LocalPostgres::tool(const std::string& name) const { return bindir_ + "/" + name; }

bool LocalPostgres::start(bool durable) {
  auto bindir = run_command({"pg_config", "--bindir"}, {}, 30);
  if (bindir.exit_code != 0) {
    error_ = "pg_config --bindir failed (is postgresql installed? scripts/setup installs it)";
    return false;
  }
  bindir_ = trim(bindir.out);
  if (!std::filesystem::exists(tool("initdb")) || !std::filesystem::exists(tool("pg_ctl"))) {
    error_ = "no initdb or pg_ctl in " + bindir_;
    return false;
  }
  // mkdtemp() replaces the X characters in place, so this must be a writable array.
  char tmpl[] = "/tmp/vellmora-pg-XXXXXX";
  if (!mkdtemp(tmpl)) {
    error_ = "cannot make a temporary folder";
    return false;
  }
  // Stored at once so that the destructor removes the folder even when a later step fails.
  folder_ = tmpl;
  as_postgres_user_ = geteuid() == 0;
  if (as_postgres_user_) {
    passwd* pw = getpwnam("postgres");
    if (!pw) {
      error_ = "running as root and there is no postgres system user";
      return false;
    }
    // initdb will run as postgres and must be able to create the data folder in here.
    if (chown(folder_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      error_ = "cannot give " + folder_ + " to the postgres user";
      return false;
    }
  }
  chmod(folder_.c_str(), 0700);
  auto as_owner = [&](std::vector<std::string> argv) {
    if (as_postgres_user_) argv.insert(argv.begin(), {"runuser", "-u", "postgres", "--"});
    return run_command(argv, {{"LC_ALL", "C.UTF-8"}, {"PGTZ", "UTC"}}, 120);
  };
  std::string data = folder_ + "/data";
  // "trust" asks for no password, which is why url() and createdb can go without one.
  auto init = as_owner({tool("initdb"), "-D", data, "-A", "trust", "-U", "postgres", "-E", "UTF8", "--no-sync"});
  if (init.exit_code != 0) {
    error_ = "initdb failed: " + tail(init.err + init.out);
    return false;
  }
  // A port taken between choosing and binding makes pg_ctl fail; try a few.
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = free_loopback_port();
    {
      // The server reads this file after postgresql.conf, so these values win. Truncating drops
      // the port of the previous attempt, and the file initdb made keeps its owner.
      std::ofstream conf(data + "/postgresql.auto.conf", std::ios::trunc);
      conf << "port = " << port_ << "\n"
           << "listen_addresses = '127.0.0.1'\n"
           << "unix_socket_directories = '" << folder_ << "'\n"
           << "max_connections = 200\n"
           << "fsync = " << (durable ? "on" : "off") << "\n"
           << "synchronous_commit = " << (durable ? "on" : "off") << "\n";
    }
    // With -w the call returns only once the server accepts connections or 60 seconds pass, within
    // the 120 allowed by as_owner.
    auto run = as_owner({tool("pg_ctl"), "-D", data, "-l", folder_ + "/server.log", "-w", "-t", "60", "start"});
    if (run.exit_code == 0) {
      started_ = true;
      return true;
    }
    error_ = "pg_ctl start failed: " + tail(read_text(folder_ + "/server.log") + run.err);
  }
  return false;
}

bool LocalPostgres::create_database(const std::string& name) {
  std::vector<std::string> argv = {tool("createdb"), "-h", "127.0.0.1", "-p", std::to_string(port_), "-U", "postgres",
                                   name};
  // Connects over TCP with the role named by -U, so it needs no switch of system user.
  return run_command(argv, {}, 60).exit_code == 0;
}

// Only builds the text; the database must already exist.
std::string LocalPostgres::url(const std::string& database) const {
  return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

LocalPostgres::~LocalPostgres() {
  if (started_) {
    // Immediate mode skips the final checkpoint, as the data is deleted next.
    std::vector<std::string> argv = {tool("pg_ctl"), "-D", folder_ + "/data", "-m", "immediate", "-w", "stop"};
    if (as_postgres_user_) argv.insert(argv.begin(), {"runuser", "-u", "postgres", "--"});
    run_command(argv, {}, 60);
  }
  if (!folder_.empty()) {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(folder_, ec);
  }
}

}  // namespace testing_support
