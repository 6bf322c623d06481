#pragma once
// The service's log: one line per request on standard output, events on standard
// output, failures on standard error. Lines are whole (one write under a lock)
// and flushed, so a process stopped at any moment leaves whole lines. Callers
// never pass a token, ticket, key, password or document.
#include <mutex>
#include <string>
#include <string_view>

namespace accounts {

class Log {
public:
  // "2026-12-31T05:40:00.123Z POST /v1/session 200 251.7ms"
  void request(std::string_view method, std::string_view pattern, int status, double ms);
  void info(std::string_view line);
  void error(std::string_view line);

private:
  std::mutex mutex_;
};

}  // namespace accounts
