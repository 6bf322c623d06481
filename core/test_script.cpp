/*
 * Turns the text of an input script into a checked list of commands, and supplies the key lookup
 * and the comparison that go with it. parse goes line by line, splits each into words and lets the
 * first word choose the rule for the rest; the small helpers accept or refuse one word at a time.
 * A running total of ticks bounds the script's length before it starts. The first bad line ends
 * the parse with an error and an empty command list.
 */
#include "core/test_script.h"

#include <charconv>
#include <cmath>

#include "core/save_document.h"
#include "engine/input/input_event.h"

namespace game::test_script {

namespace {

// The words are views into the text given to parse, so the names a command keeps are copied into
// strings.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Takes the word only if from_chars uses up the whole of it: "12x", "+5" and an empty word fail,
// as does a number too large for long. out is written on success alone.
bool whole(std::string_view text, long low, long high, long& out) {
  long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
  out = v;
  return true;
}

bool action_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

bool control_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

bool coordinate(std::string_view text, double& out) {
  double v = 0.0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars also reads "nan" and "inf". Written as a negated <=, the range test refuses NaN
  // too, which a plain > would let through.
  if (ec != std::errc() || end != text.data() + text.size() || !(std::abs(v) <= MAX_WALK_COORDINATE)) return false;
  out = v;
  return true;
}

bool inventory_kind(std::string_view kind) {
  for (const char* k : save_document::INVENTORY_KEYS)
    if (kind == k) return true;
  return false;
}

bool parse_compare(std::string_view text, Compare& out) {
  static constexpr std::pair<std::string_view, Compare> kOps[] = {{">=", Compare::AtLeast},
                                                                   {"<=", Compare::AtMost},
                                                                   {"==", Compare::Equal},
                                                                   {">", Compare::Above},
                                                                   {"<", Compare::Below}};
  for (const auto& [t, c] : kOps)
    if (text == t) {
      out = c;
      return true;
    }
  return false;
}

}  // namespace

int key_code(std::string_view name) {
  namespace k = engine::key;
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') return k::A + (name[0] - 'A');
  if (name.size() == 1 && name[0] >= '1' && name[0] <= '9') return k::NUM_1 + (name[0] - '1');
  if (name == "0") return k::NUM_0;
  long f = 0;
  // A lone F was taken as a letter above. "F6" gives 6 and so F1 + 5; "F0" and "F13" fall outside
  // 1 to 12 and end at -1. This needs the codes of F1 to F12 to be consecutive.
  if (name.size() >= 2 && name[0] == 'F' && whole(name.substr(1), 1, 12, f)) return k::F1 + static_cast<int>(f - 1);
  if (name == "ESCAPE") return k::ESCAPE;
  if (name == "SPACE") return k::SPACE;
  if (name == "ENTER") return k::ENTER;
  if (name == "TAB") return k::TAB;
  return -1;
}

bool holds(long have, Compare compare, long want) {
  switch (compare) {
    case Compare::AtLeast: return have >= want;
    case Compare::AtMost: return have <= want;
    case Compare::Equal: return have == want;
    case Compare::Above: return have > want;
    case Compare::Below: return have < want;
  }
  return false;
}

const char* compare_text(Compare compare) {
  switch (compare) {
    case Compare::AtLeast: return ">=";
    case Compare::AtMost: return "<=";
    case Compare::Equal: return "==";
    case Compare::Above: return ">";
    case Compare::Below: return "<";
  }
  return "?";
}

Script parse(std::string_view text) {
  Script s;
  if (text.size() > MAX_TEXT_BYTES) {
    s.error = "the script is longer than " + std::to_string(MAX_TEXT_BYTES) + " bytes";
    return s;
  }
  long total_ticks = 0;
  int number = 0;
  std::size_t at = 0;
  // Drops the commands read so far, so a caller that overlooks the error has nothing half-read to
  // run.
  auto fail = [&](const std::string& why) {
    s.commands.clear();
    s.error = "line " + std::to_string(number) + ": " + why;
    return s;
  };
  // With <= the loop also visits the empty line after a final newline, which is skipped below. For
  // "click" and a newline (6 bytes) at goes 0, 6, 7 and the loop ends.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto w = words(line);
    // A # starts a comment only at the head of the first word, indented or not; "click # now" has
    // three words and is refused.
    if (w.empty() || w[0].starts_with('#')) continue;
    // Stands after the skip, so blank lines and comments do not count towards the limit.
    if (s.commands.size() >= MAX_COMMANDS) return fail("more than " + std::to_string(MAX_COMMANDS) + " commands");
    Command c;
    c.line = number;
    const std::string_view verb = w[0];
    if (verb == "tick") {
      if (w.size() != 2 || !whole(w[1], 1, MAX_TICKS_PER_LINE, c.count))
        return fail("tick needs a count from 1 to " + std::to_string(MAX_TICKS_PER_LINE));
      total_ticks += c.count;
      if (total_ticks > MAX_TOTAL_TICKS) return fail("more than " + std::to_string(MAX_TOTAL_TICKS) + " ticks in all");
      c.op = Op::Tick;
    } else if (verb == "press" || verb == "release") {
      if (w.size() != 2 || !action_name(w[1])) return fail(std::string(verb) + " needs one action name");
      c.op = verb == "press" ? Op::Press : Op::Release;
      c.name = std::string(w[1]);
    } else if (verb == "key") {
      if (w.size() != 2 || (c.key = key_code(w[1])) < 0) return fail("key needs one key name such as E or F6");
      c.op = Op::Key;
      c.name = std::string(w[1]);
    } else if (verb == "expect-inventory") {
      // The word count is tested first because || stops there and keeps w[1] to w[3] from being
      // read past the end.
      if (w.size() != 4 || !inventory_kind(w[1]) || !parse_compare(w[2], c.compare) ||
          !whole(w[3], 0, MAX_EXPECTED_COUNT, c.count))
        return fail("expect-inventory needs KIND OP COUNT, e.g. \"expect-inventory gold >= 1\"");
      c.op = Op::ExpectInventory;
      c.name = std::string(w[1]);
    } else if (verb == "print") {
      if (w.size() != 2 || (w[1] != "inventory" && w[1] != "player" && w[1] != "texts"))
        return fail("print needs \"inventory\", \"player\" or \"texts\"");
      c.op = w[1] == "inventory" ? Op::PrintInventory : w[1] == "player" ? Op::PrintPlayer : Op::PrintTexts;
    } else if (verb == "click" || verb == "attack") {
      if (w.size() != 1) return fail(std::string(verb) + " takes nothing more");
      c.op = verb == "click" ? Op::Click : Op::Attack;
    } else if (verb == "press-control") {
      if (w.size() != 2 || !control_name(w[1])) return fail("press-control needs one control name such as CraftButton");
      c.op = Op::PressControl;
      c.name = std::string(w[1]);
    } else if (verb == "walk-to") {
      if (w.size() != 3 || !coordinate(w[1], c.x) || !coordinate(w[2], c.z))
        return fail("walk-to needs X Z within the world, e.g. \"walk-to 10 -8\"");
      // How long the walk will take is unknown here, so it is charged at its maximum: 200 walks
      // use up the 360000 ticks.
      total_ticks += MAX_WALK_TICKS;
      if (total_ticks > MAX_TOTAL_TICKS) return fail("more than " + std::to_string(MAX_TOTAL_TICKS) + " ticks in all");
      c.op = Op::WalkTo;
    } else {
      // The word comes straight from the text, so it is cut to 32 bytes and anything but printable
      // ASCII becomes ?, which keeps the message short and on one line.
      std::string shown(verb.substr(0, 32));
      for (char& ch : shown)
        if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7e) ch = '?';
      return fail("unknown command \"" + shown + "\"");
    }
    s.commands.push_back(std::move(c));
  }
  return s;
}

}  // namespace game::test_script
