#pragma once
// Where the network layers' log lines go: standard error unless a sink is set.
// Lines never carry header values, bodies or payloads (secrets travel in them);
// they name a host, a status or a peer id.
#include <functional>
#include <string_view>

namespace engine::net {

using LogSink = std::function<void(std::string_view line)>;

// Replaces the sink (an empty one restores standard error) and returns the old one.
LogSink set_log_sink(LogSink sink);
void log_line(std::string_view line);

}  // namespace engine::net
