#pragma once
// The camp design catalogue: which entries of a parsed catalogue are designs the
// camp can be built from, the five layouts, and the readers of a design's values.
// No state: every function takes the JSON it works on.
//
// A design is a JSON object {"id", "name", "costs": [3 numbers], "color", "layout"?}
// with any further keys kept as they are. Everything here reads through the checked
// readers, since a catalogue can come from the network and a design from a save.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/json.h"
#include "engine/math/transform.h"

namespace game::camp_catalog {

// The game's own catalogue, in the game data.
inline constexpr const char* DATA_FILE = "data/camp_designs.json";
// Entries looked at, longest name (characters), highest stage price.
inline constexpr std::size_t MAX_ENTRIES = 100;
inline constexpr std::size_t MAX_NAME = 80;
inline constexpr double MAX_COST = 999999.0;
// The most JSON text one design may take (it travels in the save and its cloud copy).
inline constexpr std::size_t MAX_DESIGN_TEXT = 16 * 1024;
inline constexpr int LAYOUTS = 5;
inline constexpr int STAGES = 3;

// The designs of a catalogue ({"designs": [...]}), in order, each a deep copy; an
// empty list for anything else.
std::vector<engine::Json> validate(const engine::Json& catalogue);
// Whether one entry passes (the same test as validate()).
bool valid_design(const engine::Json& entry);
// The list of a catalogue text, or empty when it does not parse or holds no design.
std::vector<engine::Json> from_text(std::string_view text);
// The game-data catalogue at `path`. A file without a valid design does not stop the
// game: one built-in design stands in, and one line on standard error says so.
std::vector<engine::Json> load(const std::string& path = DATA_FILE);
// The design that stands in when the game data holds none.
engine::Json builtin_design();

// Readers of a validated design.
std::string id(const engine::Json& design);
std::string name(const engine::Json& design);
std::string color(const engine::Json& design);
// The price of stage `stage` (0..2, clamped): a whole number of points 0..999999.
int cost(const engine::Json& design, int stage);
// 1..4 as written; anything else (absent, out of range, not whole) is layout 0.
int layout(const engine::Json& design);
// A stage offset in the camp frame (x, z) as the layout places it (y kept).
engine::Vec3 apply_layout(int layout, const engine::Vec3& offset);

}  // namespace game::camp_catalog
