/*
 * Builds the whole line, time stamp included, before taking the mutex, so the lock is held only
 * for the write and the flush. Two threads can therefore write their lines in a slightly different
 * order from their stamps.
 */
#include "accounts/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace accounts {

namespace {

std::string timestamp() {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  // The _r form fills the caller's own tm. That matters because stamps are made outside the lock,
  // possibly by several threads at once.
  gmtime_r(&secs, &tm);
  char buf[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the additions. For ms = 1500 the result is
  // 1970-01-01T00:00:01.500Z.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
  return buf;
}

}  // namespace

void Log::request(std::string_view method, std::string_view pattern, int status, double ms) {
  char tail[64];
  std::snprintf(tail, sizeof tail, " %d %.1fms", status, ms);
  std::string line = timestamp() + " " + std::string(method) + " " + std::string(pattern) + tail + "\n";
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void Log::info(std::string_view text) {
  std::string line = timestamp() + " " + std::string(text) + "\n";
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void Log::error(std::string_view text) {
  std::string line = timestamp() + " " + std::string(text) + "\n";
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace accounts
