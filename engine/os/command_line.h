#pragma once
// The program's switches, read from a table: each switch is a flag or takes one
// value (text, or a whole number within a range), some work in debug builds only.
// Whole numbers are read strictly (digits only, in range); a missing or bad value
// is an error the program reports and exits 2 on. Switches the table does not
// know, and debug-only switches in a release build, are collected so the program
// can name them in one warning line and go on.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct Switch {
  enum class Kind { Flag, Text, Number };
  std::string_view name;   // "--quit-after-ticks"
  Kind kind = Kind::Flag;
  std::string_view value;  // the value's name in the help ("N", "FILE")
  std::string_view help;   // one line
  bool debug_only = false;
  std::int64_t min = 0, max = 0;  // Number only
};

struct CommandLine {
  // Switches given and honoured: a flag maps to "", others to their value.
  std::map<std::string, std::string, std::less<>> given;
  std::vector<std::string> unknown;     // not in the table, or stray words
  std::vector<std::string> debug_only;  // debug-only switches a release build ignores
  std::string error;                    // the first refused value, as a message

  bool ok() const { return error.empty(); }
  bool has(std::string_view name) const { return given.find(name) != given.end(); }
  std::optional<std::string> text(std::string_view name) const;
  // Present Number switches were range-checked while parsing.
  std::optional<std::int64_t> number(std::string_view name) const;
  // "ignoring unknown switches: --a, --b; debug builds only: --c", or "" when none.
  std::string warning() const;
};

CommandLine parse_command_line(const std::vector<std::string>& args, std::span<const Switch> table, bool debug_build);
// The table as the --help text: a usage line and one line per switch.
std::string usage_text(std::string_view program, std::span<const Switch> table, bool debug_build);

// Digits only (no sign, no blank, no "0x"), within [lo, hi]; nothing otherwise.
std::optional<std::int64_t> parse_whole_number(std::string_view text, std::int64_t lo, std::int64_t hi);
// Text for a message: in double quotes, with the quote, the backslash and every
// control byte escaped ("\n", "\x1b"), so a file name cannot move the terminal.
std::string quoted(std::string_view text);
// The same escapes of control bytes, without the quotes (for a message that may
// hold a file name, such as an I/O error).
std::string escape_control_bytes(std::string_view text);

}  // namespace engine
