/*
 * Hands each line to one replaceable process-wide sink, or prints it to standard error while that
 * sink is empty.
 */
#include "engine/net/net_log.h"

#include <cstdio>
#include <utility>

namespace engine::net {

namespace {
LogSink& sink() {
  static LogSink s;
  return s;
}
}  // namespace

LogSink set_log_sink(LogSink s) { return std::exchange(sink(), std::move(s)); }

void log_line(std::string_view line) {
  if (sink()) {
    sink()(line);
    return;
  }
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace engine::net
