// The weapon picker in a headless main scene: key 2 opens it and locks the
// controls, the tiles and what they choose, closing by "X", Escape and a choice,
// and the grid's columns on narrow screens.
#include "interface/mobile_item_selector.h"
#include "island/adventure_growth.h"
#include "island/progression_shop.h"

#include <algorithm>

#include "engine/ui/gui.h"
#include "interface/fantasy_ui.h"
#include "interface/item_icons.h"
#include "tests/core/survival_fixture.h"

using namespace survival_test;
using engine::Vec2;
using game::MobileItemSelector;
namespace ui = engine::ui;
namespace key = engine::key;

namespace {

// Fixture for the picker tests: each one starts a desktop scene through begin(), then drives the
// picker by key, by open_weapons() or by pressing tiles, and reads the outcome from the game's
// tool, equipment, message and control lock.
class Picker : public SurvivalScene {
protected:
  // The canvas size is set before the tick, so that frame already runs at 1152 x 648, the width
  // for which the last test expects four columns.
  MobileItemSelector* begin() {
    start({"--test-mode"});
    ui::Gui::of(*tree_).set_canvas_size(Vec2(1152, 648));
    ticks(1);
    return game()->weapon_selector;
  }
  // Finds a tile by its title, which is also its node name. Call it again after each
  // open_weapons(): opening rebuilds the tiles, so a pointer from an earlier opening must not be
  // reused. Callers dereference the result unchecked, so the title has to match exactly.
  ui::Button* tile(const std::string& title) {
    return game()->weapon_selector->rows->find_child_of<ui::Button>(title, false);
  }
};

TEST_F(Picker, KeyTwoOpensTheHiddenPickerAndItLocksTheControlsUntilClosed) {
  MobileItemSelector* p = begin();
  ASSERT_NE(p, nullptr);
  auto* layer = dynamic_cast<ui::CanvasLayer*>(p->parent());
  ASSERT_NE(layer, nullptr);
  // Layer 110 puts the picker above the touch controls, which sit on layer 25.
  EXPECT_EQ(layer->layer(), 110);
  EXPECT_FALSE(p->is_visible());
  EXPECT_FALSE(player()->controls_locked);

  press(key::NUM_2);
  EXPECT_TRUE(p->is_visible());
  EXPECT_TRUE(player()->controls_locked);
  EXPECT_EQ(p->title_label->text(), "CHOOSE WEAPON");
  EXPECT_EQ(p->close_button->name(), "Close");
  EXPECT_EQ(p->close_button->text(), "X");
  // The frame shows the heading and the tiles' titles.
  ui::DrawList list;
  // Reads the text from the built draw list rather than from the nodes, so a tile that exists but
  // is not drawn fails here.
  ui::Gui::of(*tree_).build(list);
  std::vector<std::string> texts;
  for (const auto& c : list.commands())
    if (c.type == ui::CmdType::Text) texts.emplace_back(list.text(c));
  for (const char* t : {"CHOOSE WEAPON", "Pickaxe", "Traveler Sword", "Titan Sword", "Bow"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << t;

  p->close_button->press();
  EXPECT_FALSE(p->is_visible());
  EXPECT_FALSE(player()->controls_locked);

  // A second opening rebuilds the tiles instead of adding to them.
  p->open_weapons();
  // Called while the picker is already open: seven tiles must remain, not fourteen.
  p->open_weapons();
  EXPECT_EQ(p->rows->children().size(), 7u);
}

TEST_F(Picker, ANewPlayerHasThePickaxeAndTheTravelerSwordTheRestLocked) {
  MobileItemSelector* p = begin();
  p->open_weapons();
  const char* titles[] = {"Pickaxe", "Traveler Sword", "Copper Sword", "Iron Sword",
                          "Azure Sword", "Titan Sword", "Bow"};
  ASSERT_EQ(p->rows->children().size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(titles[i]);
    auto* b = dynamic_cast<ui::Button*>(p->rows->children()[i].get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->name(), titles[i]);
    EXPECT_EQ(b->text(), titles[i]);
    EXPECT_EQ(b->tooltip_text, titles[i]);
    EXPECT_NE(b->icon, nullptr);
    // Follows the order of titles: index 0 is the pickaxe and 1 the tier 1 sword, the two a new
    // player owns. For the swords the index is also the tier, so Iron Sword at index 3 uses the
    // tier 3 icon.
    const bool open = i < 2;
    EXPECT_EQ(b->is_disabled(), !open);
    EXPECT_EQ(b->find_child("Locked", false) != nullptr, !open);
    // A tile not owned shows its icon at 60 % grey; an owned one the shared icon.
    const auto full = game::item_icons::get_icon(i == 0 ? "mining" : i == 6 ? "bow" : "sword",
                                                 i >= 1 && i <= 5 ? static_cast<int>(i) : 1, true);
    if (open) {
      EXPECT_EQ(b->icon, full);
    } else {
      // The greyed icon has to be a separate texture, because owned tiles use the shared one and
      // would darken with it.
      ASSERT_NE(b->icon, full);
      const auto& a = full->image()->data();
      const auto& d = b->icon->image()->data();
      ASSERT_EQ(a.size(), d.size());
      // Counts the compared pixels, so that an icon with no bright red value cannot pass
      // unchecked.
      size_t lit = 0;
      for (size_t k = 0; k < a.size(); k += 4)
        if (a[k] > 100) {
          ++lit;
          // Four bytes make a pixel, and k is its red byte: 200 must become 120, give or take 1
          // for rounding. Alpha at k + 3 stays unchanged, so the icon is darkened, not faded.
          EXPECT_NEAR(d[k], a[k] * 0.6, 1.0);
          EXPECT_EQ(d[k + 3], a[k + 3]);
        }
      EXPECT_GT(lit, 0u);
    }
  }
  // A locked tile does not react.
  game()->tool = "pickaxe";
  // Pressing a disabled tile must neither close the picker nor change the tool set just above.
  tile("Iron Sword")->press();
  EXPECT_TRUE(p->is_visible());
  EXPECT_EQ(game()->tool, "pickaxe");
}

TEST_F(Picker, ChoosingATileClosesThePickerThenTakesTheToolIntoHand) {
  MobileItemSelector* p = begin();
  p->open_weapons();
  tile("Traveler Sword")->press();
  EXPECT_FALSE(p->is_visible());
  EXPECT_FALSE(player()->controls_locked);
  EXPECT_EQ(game()->tool, "sword");
  EXPECT_EQ(game()->message, "Sword: strike just after an enemy attacks for a +50% counter.");

  p->open_weapons();
  tile("Pickaxe")->press();
  EXPECT_FALSE(p->is_visible());
  EXPECT_EQ(game()->tool, "pickaxe");
  EXPECT_EQ(game()->message, "Pickaxe: strike precious gem veins to collect gems and Mining XP.");

  // The shop's owned swords: tier 1 always, tier 3 bought; the chosen tile equips its tier.
  game()->progression->add_owned_sword(3);
  // Reopened after the purchase so that the tiles are rebuilt from the new ownership.
  p->open_weapons();
  EXPECT_FALSE(tile("Traveler Sword")->is_disabled());
  // Owning tier 3 does not unlock tier 2: tiers are owned one by one.
  EXPECT_TRUE(tile("Copper Sword")->is_disabled());
  ASSERT_FALSE(tile("Iron Sword")->is_disabled());
  EXPECT_TRUE(tile("Bow")->is_disabled()) << "no bow gear yet";
  tile("Iron Sword")->press();
  // All swords share the tool name "sword"; the tier chosen is kept apart, in equipment.
  EXPECT_EQ(game()->equipment["sword"], 3);
  EXPECT_EQ(game()->tool, "sword");
  EXPECT_EQ(game()->message, "Sword: strike just after an enemy attacks for a +50% counter.");

  // The bow gear makes the bow tile a choice.
  game()->adventure->gear["bow"] = true;
  p->open_weapons();
  ASSERT_FALSE(tile("Bow")->is_disabled());
  tile("Bow")->press();
  EXPECT_EQ(game()->tool, "bow");
  EXPECT_EQ(game()->message, "Bow: strongest at 6-30 metres; weaker up close. Aim and Attack. 8 stamina per arrow.");
}

TEST_F(Picker, EscapeClosesOnlyThePicker) {
  MobileItemSelector* p = begin();
  auto* satchel = game()->presentation->inventory_panel;
  // Shown underneath first, so two panels want the lock when Escape arrives.
  satchel->show();
  p->open_weapons();
  press(key::ESCAPE);
  EXPECT_FALSE(p->is_visible());
  EXPECT_TRUE(satchel->is_visible());
  EXPECT_TRUE(player()->controls_locked);  // the satchel still holds the lock
}

TEST_F(Picker, TheGridColumnsAndThePanelFollowTheScreenWidth) {
  struct Case {
    float width;
    int columns;
  };
  // Pairs on both sides of each limit: 499 gives two columns and 500 three, 659 three and 660
  // four.
  for (Case c : {Case{480, 2}, Case{499, 2}, Case{500, 3}, Case{659, 3}, Case{660, 4}, Case{1152, 4}})
    EXPECT_EQ(MobileItemSelector::columns_for(c.width), c.columns) << c.width;

  MobileItemSelector* p = begin();
  ui::Gui::of(*tree_).set_canvas_size(Vec2(480, 800));
  p->open_weapons();
  ticks(1);
  EXPECT_EQ(p->rows->columns(), 2);
  // A 20 pixel margin on each side: 480 - 40 = 440 wide and 800 - 40 = 760 high.
  EXPECT_FLOAT_EQ(p->panel->size().x, 440.0f);
  EXPECT_FLOAT_EQ(p->panel->size().y, 760.0f);
  EXPECT_FLOAT_EQ(p->panel->position().x, 20.0f);

  // Resized while the picker is open: one tick must refit it without reopening.
  ui::Gui::of(*tree_).set_canvas_size(Vec2(1152, 648));
  ticks(1);
  EXPECT_EQ(p->rows->columns(), 4);
  // The margins would allow 1152 - 40 = 1112, but the width stops at 640; centred, that leaves
  // (1152 - 640) / 2 = 256 on the left.
  EXPECT_FLOAT_EQ(p->panel->size().x, 640.0f);
  EXPECT_FLOAT_EQ(p->panel->position().x, 256.0f);
}

}  // namespace
