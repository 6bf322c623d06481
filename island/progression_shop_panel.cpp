// The shop's panel: the header, the balance and feedback lines and the scrolling
// list of cards, rebuilt by refresh(); and the level-up confirmation.
#include <algorithm>
#include <cstdio>

#include "core/player.h"
#include "core/sword_design.h"
#include "engine/render/image_io.h"
#include "engine/scene/scene_tree.h"
#include "interface/fantasy_ui.h"
#include "interface/item_icons.h"
#include "island/adventure_growth.h"
#include "island/camp_customization.h"
#include "island/island_survival.h"
#include "island/progression_shop.h"

namespace game {

namespace ui = engine::ui;
using engine::Color;
using engine::Vec2;

namespace {

// Formats into a 256-byte buffer: snprintf cuts a longer result at 255 characters, so an overlong
// card line loses its tail. The arguments pass through C varargs, so hand it ints, doubles and C
// strings; a std::string needs c_str() first.
std::string format(const char* fmt, auto... args) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

const Color kPanelBg = engine::color_hex("#091923");
const Color kPanelBorder = engine::color_hex("#53d2e1");
const Color kCardBg = engine::color_hex("#10283a");
const Color kCardBorder = engine::color_hex("#2f6f86");
constexpr int kTitleSize = 17;
constexpr int kLineSize = 14;
constexpr float kIconSide = 48.0f;
constexpr float kActionWidth = 170.0f;
constexpr float kActionHeight = 54.0f;

ui::TextureRect* icon_rect(engine::Node* parent, std::shared_ptr<engine::Texture> texture, float side, const char* name) {
  auto* r = parent->add<ui::TextureRect>(name);
  r->texture = std::move(texture);
  r->ignore_texture_size = true;
  r->stretch_mode = ui::TextureRect::Stretch::KeepAspectCentered;
  r->mouse_filter = ui::MouseFilter::Ignore;
  r->set_custom_minimum_size(Vec2(side));
  return r;
}

ui::Label* line(engine::Node* parent, const std::string& text, int size, Color color = FantasyUi::IVORY) {
  ui::Label* l = FantasyUi::label(parent, text, size);
  l->font_color = color;
  // Rows are rebuilt after modal closing wrapped the panel's labels: these wrap too.
  l->autowrap = true;
  l->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  return l;
}

// A card: icon, text column, and an action at the right (the caller fills the column).
struct Card {
  // All three pointers are borrowed. The list owns the nodes, so a Card must not be kept beyond
  // the refresh() that built it.
  ui::PanelContainer* frame;
  ui::VBoxContainer* text;
  ui::HBoxContainer* row;
};

// Icon and text column go into the row first, so whatever the caller adds to the row lands to
// their right. Calling lock_badge() before action() therefore puts the lock between the text and
// the button.
Card card(engine::Node* parent, const std::string& name, std::shared_ptr<engine::Texture> icon) {
  auto* frame = parent->add<ui::PanelContainer>(name);
  frame->style = FantasyUi::style(kCardBg, kCardBorder);
  frame->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  auto* row = frame->add<ui::HBoxContainer>("Row");
  row->separation = 12;
  icon_rect(row, std::move(icon), kIconSide, "Icon");
  auto* text = row->add<ui::VBoxContainer>("Text");
  text->separation = 2;
  text->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  return {frame, text, row};
}

// enabled is a snapshot taken while the card is built; a later change of the balance reaches the
// button with the next refresh(). An empty on_press leaves the button without a handler.
ui::Button* action(ui::HBoxContainer* row, const std::string& name, const std::string& text, bool enabled,
                   std::function<void()> on_press) {
  auto* b = row->add<ui::Button>(name, text);
  FantasyUi::decorate(*b);
  b->font_size = 15;
  b->set_custom_minimum_size(Vec2(kActionWidth, kActionHeight));
  b->size_flags_vertical = ui::SIZE_SHRINK_CENTER;
  b->set_disabled(!enabled);
  if (on_press) b->pressed.connect(std::move(on_press));
  return b;
}

void lock_badge(ui::HBoxContainer* row, bool affordable) {
  icon_rect(row, item_icons::get_icon(affordable ? "unlocked" : "locked"), 34.0f, "Lock")->size_flags_vertical =
      ui::SIZE_SHRINK_CENTER;
}

// A card's icon: the sword family fills the square; construction shows a wall piece.
std::shared_ptr<engine::Texture> card_icon(const std::string& kind, int tier) {
  if (kind == "construction") return item_icons::get_icon("wall");
  return item_icons::get_icon(kind, tier, kind == "sword" || kind == "combat");
}

// Unmatched kinds fall through to the construction text, so a kind added to TIERED needs its own
// case here. The returned pointers are string literals and stay valid.
const char* benefit(std::string_view kind) {
  if (kind == "armor") return "Blocks 2 more damage per hit";
  if (kind == "suit") return "Cosmetic outfit \u2014 no combat bonus";
  if (kind == "combat") return "+2 damage per hit";
  if (kind == "mining") return "Increase gem mining skill; find more gems every 3 levels";
  if (kind == "stamina") return "Faster stamina recovery (up to +8/sec)";
  return "Unlock flattening and camp building";
}

// Indexed by tier - 1, so it needs an entry for each tier up to MAX_TIER.
constexpr const char* kSizeClass[5] = {"Short", "Medium", "Long", "Greatsword", "Largest / Titan"};

}  // namespace

// The panel ------------------------------------------------------------------------------------

void ProgressionShop::build_panel() {
  const FantasyUi::MenuFrame frame =
      FantasyUi::menu_frame(this, "ShopPanel", "SHOP", kPanelBg, kPanelBorder, PANEL_WIDTH, 600.0f);
  panel = frame.panel;
  ui::VBoxContainer* column = frame.column;
  ui::HBoxContainer* header = frame.header;
  auto* home = header->add<ui::Button>("HomeDesign", "Home & Design");
  FantasyUi::decorate(*home);
  home->icon = item_icons::get_icon("roof");
  home->icon_max_width = 28.0f;
  home->pressed.connect([this] { open_home_design(); });
  FantasyUi::menu_close(header)->pressed.connect([this] { toggle(); });

  // The balance and feedback lines sit in the column above the scroll area, so they stay in view
  // while the cards move. The balance is empty until the first refresh().
  balance_label = FantasyUi::label(column, "", 19);
  balance_label->font_color = FantasyUi::GOLD;
  feedback_label = FantasyUi::label(column, FEEDBACK_HINT, 15);
  feedback_label->autowrap = true;

  scroll = column->add<ui::ScrollContainer>("Scroll");
  scroll->size_flags_vertical = ui::SIZE_EXPAND_FILL;
  // clear_rows() removes each child of this box, so nothing meant to last may be added to it.
  rows = scroll->add<ui::VBoxContainer>("Rows");
  rows->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  rows->separation = 8;
  panel->hide();
}

// The purchase hangs on the confirmed signal, while the level card's button calls
// request_character_level(). Connecting the card straight to buy_character_level() would skip the
// question. Cancelling has no handler.
void ProgressionShop::build_level_dialog() {
  level_dialog = add<ui::ConfirmationDialog>("LevelUpDialog");
  level_dialog->set_title("Instant Character Level-Up");
  level_dialog->set_ok_button_text("BUY LEVEL");
  level_dialog->set_cancel_button_text("CANCEL");
  level_dialog->confirmed.connect(id(), [this] { buy_character_level(); });
  level_dialog->hide();
}

bool ProgressionShop::panel_open() const { return panel && panel->is_visible(); }

// Only hides: unlike toggle() it neither calls _menu_state() nor rebuilds the cards, so updating
// the menu state is left to the caller.
void ProgressionShop::close_panel() {
  if (panel) panel->hide();
}

// The lock on the controls is tested on the opening path only, so an open shop can still be closed
// while they are locked.
void ProgressionShop::toggle() {
  if (!game || !panel) return;
  if (panel_open()) {
    panel->hide();
  } else {
    // One menu at a time.
    if (game->player && game->player->controls_locked) return;
    const Vec2 screen = tree() ? ui::Gui::of(*tree()).canvas_size() : Vec2(1152.0f, 648.0f);
    // On a 1152 x 648 canvas this gives 780 x 608 at (186, 20); on one 640 wide the panel narrows
    // to 600 and starts at x = 20.
    const Vec2 size(std::min(PANEL_WIDTH, screen.x - 40.0f), std::max(0.0f, screen.y - 40.0f));
    panel->set_size(size);
    panel->set_position(Vec2(std::round((screen.x - size.x) * 0.5f), 20.0f));
    panel->show();
  }
  // Comes after show() or hide(), so that panel_open() already gives the new answer. The refresh()
  // that follows runs on closing too, which also puts the hint back in the feedback line.
  game->_menu_state();
  refresh();
}

void ProgressionShop::open_home_design() {
  // The shop closes first, so the two menus do not overlap. The test on the island's panel keeps
  // its toggle() from closing one that is already up.
  if (panel_open()) toggle();
  if (game && game->island && !game->island->panel_open()) game->island->toggle();
}

void ProgressionShop::clear_rows() {
  // Detached at once: queue_free would keep the old cards in the list's layout
  // until the end of the frame.
  while (!rows->children().empty()) {
    // remove_child() hands over ownership. With no tree to defer to, old is destroyed at the end
    // of this pass, together with the whole card below it.
    auto old = rows->remove_child(rows->children().back().get());
    // Out of the layout now, freed at the end of the frame: the press that
    // rebuilt the list may still be running in one of these rows.
    if (tree()) tree()->free_at_end_of_frame(std::move(old));
  }
}

// Rebuilds the whole list instead of patching cards, so prices, ranks and button states come from
// one moment. The order of the calls is the order of the cards on screen.
void ProgressionShop::refresh() {
  if (!panel || !rows) return;
  ++rebuilds;
  displayed_points = points_value;
  balance_label->set_text(format("YOUR BALANCE: %d ADVENTURE POINTS", points_value));
  // Overwrites the last message, so feedback meant for the player has to be set after refresh(),
  // not before it.
  set_feedback(FEEDBACK_HINT);
  clear_rows();
  level_card();
  // Cards that this module and the adventure module below add to rows are removed by the next
  // clear_rows() like the shop's own. A module that is absent just leaves its block out.
  if (CampCustomization* editor = game ? game->camp_editor : nullptr) editor->cards(*rows);
  material_cards();
  if (AdventureGrowth* growth = game ? game->adventure : nullptr) growth->gear_cards(*rows);
  sword_cards();
  for (const char* kind : TIERED) tiered_card(kind);
}

// Cards --------------------------------------------------------------------------------------------

void ProgressionShop::level_card() {
  const int level = game ? game->player_level() : 1;
  const int cost = character_level_price();
  const bool affordable = points_value >= cost;
  // Only the icon's tier is capped at 5. At level 12 the card shows the tier 5 icon and still
  // reads "Level 12 -> 13".
  Card c = card(rows, "CharacterLevelCard", item_icons::get_icon("level", std::min(level, MAX_TIER)));
  line(c.text, "Instant character level-up", kTitleSize, FantasyUi::GOLD);
  line(c.text,
       format("Level %d -> %d | Gem mining and enemy defeats earn XP. Minions earn no character XP.", level,
              level + 1),
       kLineSize);
  // With 30 points and a cost of 50 the button is disabled and reads "NEED 20 MORE" over "50
  // total".
  action(c.row, "CharacterLevelAction",
         affordable ? format("BUY LEVEL\n%d points", cost) : format("NEED %d MORE\n%d total", cost - points_value, cost),
         affordable, [this] { request_character_level(); });
}

void ProgressionShop::material_cards() {
  const bool island = game && game->island_layer();
  for (const char* kind : {"planks", "blocks"}) {
    // This price feeds the label, the icon and the disabled state. buy_material() receives only
    // the kind, so the amount it charges has to be kept equal to this one.
    const int cost = std::string_view(kind) == "planks" ? 4 : 6;
    const bool affordable = points_value >= cost;
    const std::string k = kind;
    auto* b = rows->add<ui::Button>(std::string("Material_") + kind,
                                    format("%s x4 - %d points | Owned: %d", FantasyUi::capitalised(kind).c_str(), cost,
                                           material_stock(kind)));
    FantasyUi::decorate(*b);
    b->font_size = 16;
    b->alignment = ui::HAlign::Left;
    b->icon = item_icons::purchase_icon(kind, affordable);
    b->icon_max_width = 36.0f;
    // Without the island layer there is no stock to add to.
    b->set_disabled(!affordable || !island);
    b->pressed.connect([this, k] { buy_material(k); });
  }
  // The [] lookup adds a zero entry when the inventory has no seeds yet.
  const int seeds = game ? game->inventory["tree_seeds"] : 0;
  // The price of 12 is repeated in the icon and disabled tests below; change them together, along
  // with what buy_tree_seeds() charges. Unlike the materials, seeds do not need the island layer.
  auto* b = rows->add<ui::Button>("BuyPineSeeds", format("Pine seeds x3 - %d points | Owned: %d", 12, seeds));
  FantasyUi::decorate(*b);
  b->font_size = 16;
  b->alignment = ui::HAlign::Left;
  // Seeds have no picture of their own: the sprout of the herb stands for them.
  b->icon = item_icons::purchase_icon("herb", points_value >= 12);
  b->icon_max_width = 36.0f;
  b->tooltip_text = "Plant with G on open ground. Trees grow through four stages into full height.";
  b->set_disabled(points_value < 12);
  b->pressed.connect([this] { buy_tree_seeds(); });
}

void ProgressionShop::sword_cards() {
  line(rows, "SWORDS \u2014 buy once, switch freely", 19, FantasyUi::GOLD);
  const int equipped = equipped_sword();
  const int combat = game ? game->level("combat") : 1;
  for (int tier = 1; tier <= MAX_TIER; ++tier) {
    const bool owned = owns_sword(tier);
    // Runs from 20 points for tier 1 to 100 for tier 5.
    const int cost = 20 * tier;
    const bool affordable = points_value >= cost;
    Card c = card(rows, format("SwordCard%d", tier), card_icon("sword", tier));
    line(c.text, std::string(title(tier)) + " Sword", kTitleSize, FantasyUi::GOLD);
    // Tier 3 with combat level 2 shows "Long" and 14 + 21 + 4 = 39 damage.
    line(c.text, format("%s \u2022 Damage %d", kSizeClass[tier - 1], 14 + 7 * tier + 2 * combat), kLineSize);
    line(c.text,
         format("%s | Reach %.1f m", owned ? "Owned \u2014 equip free" : "Purchase once",
                sword_design::profile(tier).reach),
         kLineSize);
    std::string text;
    if (owned)
      text = tier == equipped ? "EQUIPPED" : "EQUIP";
    else
      text = affordable ? format("BUY\n%d points", cost) : format("NEED %d MORE\nPrice: %d", cost - points_value, cost);
    if (!owned) lock_badge(c.row, affordable);
    // An owned sword can be pressed unless it is in hand, whatever the balance; one not owned
    // needs the full price. Both cases call buy_sword(), which therefore has to accept tiers
    // already owned. With 50 points, tier 4 reads "NEED 30 MORE" and "Price: 80".
    action(c.row, format("SwordAction%d", tier), text, owned ? tier != equipped : affordable,
           [this, tier] { buy_sword(tier); });
  }
}

void ProgressionShop::tiered_card(const std::string& kind) {
  const int r = rank(kind);
  // The tier on offer: rank 2 shows tier 3, and rank 5 stays at 5, which keeps the title and icon
  // within the five tiers.
  const int next = std::min(r + 1, MAX_TIER);
  // The limit depends on the kind. Comparing with >= also treats a rank above the limit as
  // finished.
  const bool at_limit = r >= limit(kind);
  const int cost = price(kind);
  const bool affordable = points_value >= cost;
  const bool outfit = kind == "armor" || kind == "suit";
  Card c = card(rows, "Card_" + kind, card_icon(kind, next));
  // The next tier's title, the last one once every tier is owned.
  line(c.text,
       outfit ? std::string(title(next)) + " " + FantasyUi::capitalised(kind) : FantasyUi::capitalised(kind) + " training",
       kTitleSize, FantasyUi::GOLD);
  line(c.text, benefit(kind), kLineSize);
  line(c.text, outfit ? format("Owned: tier %d / 5", r) : format("Trained: %d", r), kLineSize);
  std::string text;
  if (at_limit)
    text = kind == "construction" ? "OWNED" : "MAX TIER";
  else
    text = affordable ? format("BUY\n%d points", cost) : format("NEED %d\nMORE POINTS", cost - points_value);
  // A finished kind gets no lock and its button stays disabled even with points to spare. Below
  // the limit, 45 points against a price of 60 read "NEED 15 MORE POINTS".
  if (!at_limit) lock_badge(c.row, affordable);
  action(c.row, "Buy_" + kind, text, !at_limit && affordable, [this, kind] { buy(kind); });
}

}  // namespace game
