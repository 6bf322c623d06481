#pragma once
// Scripted input for debug builds (the game's --script switch): a short text of
// commands, one a line, that drives a headless run tick by tick and checks what
// the player holds. The set is fixed and every count is bounded, so a script can
// only do what a player at the keyboard could, and always ends.
//
//   tick N                       step N fixed ticks (1..36000)
//   press ACTION / release ACTION  hold or let go of a named input action
//   key NAME                     press and release a key: A..Z, 0..9, F1..F12,
//                                ESCAPE, SPACE, ENTER, TAB
//   expect-inventory KIND OP N   OP one of >= <= == > <; KIND an inventory key
//   print inventory              one line "inventory kind=count ..."
//   print player                 one line "player x y z floor 0|1 tool NAME"
//   print texts                  one line "texts A | B ..." of every shown label
//   click                        a left click at the middle of the screen
//   attack                       the attack action (a click with a captured mouse,
//                                the touch ATTACK button)
//   press-control NAME           press the shown, enabled interface button of
//                                that node name (letters, digits, '_')
//   walk-to X Z                  walk toward (X, Z), turning the view to it, until
//                                within 1 m on the ground (at most 30 s)
//
// Blank lines and lines starting with '#' are skipped.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace game::test_script {

inline constexpr std::size_t MAX_TEXT_BYTES = 256 * 1024;
inline constexpr std::size_t MAX_COMMANDS = 10000;
inline constexpr long MAX_TICKS_PER_LINE = 36000;   // ten minutes at 60 per second
inline constexpr long MAX_TOTAL_TICKS = 360000;     // an hour
inline constexpr long MAX_EXPECTED_COUNT = 1'000'000'000;
inline constexpr double MAX_WALK_COORDINATE = 1998.0;  // the world's edge
inline constexpr long MAX_WALK_TICKS = 1800;
inline constexpr double WALK_ARRIVED = 1.0;  // metres on the ground plane

enum class Op {
  Tick, Press, Release, Key, ExpectInventory, PrintInventory, PrintPlayer,
  PrintTexts, Click, Attack, PressControl, WalkTo
};
enum class Compare { AtLeast, AtMost, Equal, Above, Below };

struct Command {
  Op op = Op::Tick;
  int line = 0;
  long count = 0;        // ticks, or the expected count
  std::string name;      // action, key name, inventory kind or control name
  int key = -1;          // physical key of `key`
  double x = 0.0, z = 0.0;  // walk-to's target
  Compare compare = Compare::Equal;
};

struct Script {
  std::vector<Command> commands;
  std::string error;  // "line N: ..." when the text was refused
  bool ok() const { return error.empty(); }
};

// The whole text or nothing: any bad line refuses the script.
Script parse(std::string_view text);
// Physical key of a key name above, or -1.
int key_code(std::string_view name);
bool holds(long have, Compare compare, long want);
const char* compare_text(Compare compare);

}  // namespace game::test_script
