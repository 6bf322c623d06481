/*
 * Turns the program's arguments into a CommandLine by matching them against a table of switches,
 * and words the messages about them. parse_command_line() sorts each switch into given, unknown or
 * debug_only and records the first error; text(), number() and warning() then read those results.
 * Words from outside pass through the escaping helpers before they enter a message.
 */
#include "engine/os/command_line.h"

#include <charconv>

namespace engine {

std::optional<std::string> CommandLine::text(std::string_view name) const {
  auto it = given.find(name);
  if (it == given.end()) return std::nullopt;
  // A flag that was given yields an empty string, so test for nullopt, not for emptiness, to learn
  // whether a switch is present.
  return it->second;
}

std::optional<std::int64_t> CommandLine::number(std::string_view name) const {
  auto it = given.find(name);
  if (it == given.end()) return std::nullopt;
  return parse_whole_number(it->second, INT64_MIN, INT64_MAX);
}

std::string CommandLine::warning() const {
  // A plain word stands as it is; anything else is quoted and escaped.
  auto list = [](const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) {
      bool plain = !n.empty();
      // An empty name is not plain and shows as a pair of quotes. Bytes from 0x80 up fail one of
      // the two limits whether char is signed or not.
      for (char c : n) plain = plain && c > 0x20 && c < 0x7f && c != '"' && c != '\\';
      out += (out.empty() ? "" : ", ") + (plain ? n : quoted(n));
    }
    return out;
  };
  std::string out;
  if (!unknown.empty()) out = std::string("ignoring unknown ") + (unknown.size() == 1 ? "switch " : "switches ") + list(unknown);
  if (!debug_only.empty()) {
    // With both kinds present the parts join as "ignoring unknown switch --a; --b (debug builds
    // only)".
    out += out.empty() ? "ignoring " : "; ";
    out += list(debug_only) + " (debug builds only)";
  }
  return out;
}

std::optional<std::int64_t> parse_whole_number(std::string_view text, std::int64_t lo, std::int64_t hi) {
  if (text.empty()) return std::nullopt;
  // Digits alone pass, so "-5", "+5" and " 5" are refused whatever the limits are.
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Digits can still overflow: 9223372036854775808 is one above the 64-bit maximum, and from_chars
  // reports it through ec.
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

namespace {
void append_escaped(std::string& out, std::string_view text, bool quote) {
  static const char hex[] = "0123456789abcdef";
  for (char ch : text) {
    // Unsigned, so that UTF-8 bytes from 0x80 up pass through unchanged; as negative chars they
    // would count as control bytes and index before the hex table.
    const auto c = static_cast<unsigned char>(ch);
    if (quote && (c == '"' || c == '\\')) {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      // Two digits, high half first: byte 0x1b gives 1 and then b, written as \x1b.
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
}
}  // namespace

std::string quoted(std::string_view text) {
  std::string out = "\"";
  append_escaped(out, text, true);
  return out + "\"";
}

std::string escape_control_bytes(std::string_view text) {
  std::string out;
  append_escaped(out, text, false);
  return out;
}

namespace {

const Switch* find_switch(std::span<const Switch> table, std::string_view name) {
  for (const Switch& s : table)
    if (s.name == name) return &s;
  return nullptr;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string value_error(const Switch& s, std::string_view got, bool missing) {
  std::string out(s.name);
  if (s.kind == Switch::Kind::Number)
    out += " needs a whole number from " + std::to_string(s.min) + " to " + std::to_string(s.max);
  else
    out += " needs a " + (s.value.empty() ? std::string("value") : lower(s.value));
  if (!missing) out += ", got " + quoted(got);
  return out;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args, std::span<const Switch> table, bool debug_build) {
  CommandLine out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The whole word must match, case included. The word after an unknown switch is not taken as
    // its value but looked up by itself.
    const Switch* s = find_switch(table, a);
    if (!s) {
      out.unknown.push_back(a);
      continue;
    }
    std::string value;
    if (s->kind != Switch::Kind::Flag) {
      // The next word is the value; another switch in its place means none was given.
      const bool missing = i + 1 >= args.size() || find_switch(table, args[i + 1]);
      // Taken before the debug-only test, so that the value of an ignored switch is skipped with
      // it and not reported as unknown.
      if (!missing) value = args[++i];
      if (s->debug_only && !debug_build) {
        out.debug_only.push_back(a);
        continue;
      }
      // Parsing goes on after an error, but a later one does not replace the first message.
      if (out.ok()) {
        if (missing)
          out.error = value_error(*s, {}, true);
        else if (s->kind == Switch::Kind::Number && !parse_whole_number(value, s->min, s->max))
          out.error = value_error(*s, value, false);
        else if (value.empty())
          out.error = value_error(*s, value, false);
      }
    } else if (s->debug_only && !debug_build) {
      out.debug_only.push_back(a);
      continue;
    }
    // Also reached after a failed value check, so look at ok() before relying on what is stored
    // here.
    out.given.emplace(a, std::move(value));  // the first of a repeated switch counts
  }
  return out;
}

std::string usage_text(std::string_view program, std::span<const Switch> table, bool debug_build) {
  std::string out = "Usage: " + std::string(program) + " [SWITCHES]\n\nSwitches:\n";
  for (const Switch& s : table) {
    std::string left = "  " + std::string(s.name);
    if (!s.value.empty()) left += " " + std::string(s.value);
    // Help starts at column 28: a shorter left part is padded to it, while one of 28 or more
    // characters gets two spaces and pushes its help to the right.
    if (left.size() < 28) left.resize(28, ' ');
    else left += "  ";
    out += left + std::string(s.help);
    if (s.debug_only) out += debug_build ? " (debug builds)" : " (debug builds only; ignored here)";
    out += "\n";
  }
  return out;
}

}  // namespace engine
