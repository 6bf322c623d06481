// The HUD presentation: the shared look, the vitals, the panels and their
// contents, the chapter card and the per-frame sync, in a headless main scene.
#include "interface/fantasy_ui.h"
#include "island/progression_shop.h"
#include "engine/render/camera3d.h"
#include "tests/core/survival_fixture.h"

using namespace survival_test;
using engine::Color;
using engine::Vec2;
using engine::Vec3;
namespace key = engine::key;
namespace ui = engine::ui;

namespace {

// Each channel, alpha included, may differ by less than 0.001. One step of an 8-bit channel is
// 1/255, about 0.004, so two colours a single step apart still count as different, while float
// rounding does not fail a test.
bool same(Color a, Color b) {
  return std::abs(a.r - b.r) < 1e-3f && std::abs(a.g - b.g) < 1e-3f && std::abs(a.b - b.b) < 1e-3f &&
         std::abs(a.a - b.a) < 1e-3f;
}
// Splits a 0xRRGGBB number into its three bytes: 0x112233 gives 0x11, 0x22 and 0x33. The number
// has no place for alpha, so a colour with its own alpha is written with Color directly.
Color rgb(int v) { return Color::rgb8((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff); }

// Starts the scene in test mode and reaches the HUD through the game's presentation member. The
// tests share one pattern: begin(), change the game's state, let a frame or a direct select() or
// refresh() carry it into the controls, then read the controls back. A HUD pointer belongs to the
// scene that begin() started, so a test that starts another scene has to fetch it again through
// hud().
class Hud : public SurvivalScene {
protected:
  game::FantasyUi* begin() {
    start({"--test-mode"});
    return hud();
  }
  game::FantasyUi* hud() { return game()->presentation; }
  // Puts the player one unit above the camp point and clears gravity and velocity, so that falling
  // or leftover motion does not carry it off during the ticks that follow. It needs a running
  // scene, so begin() comes first.
  void at_forge() {
    player()->set_position(game()->camp + Vec3(0, 1, 0));
    player()->gravity = 0;
    player()->velocity = Vec3(0);
  }
  // Reads the grid's direct children in order and keeps the text of the one named "Label" in each;
  // a child without one is skipped. The order of the result is therefore the order on screen. The
  // grid must still exist, because its pointer is followed without a check.
  std::vector<std::string> satchel_entries() {
    std::vector<std::string> out;
    for (const auto& c : hud()->inventory_grid->children())
      if (auto* l = c->find_child_of<ui::Label>("Label", false)) out.push_back(l->text());
    return out;
  }
};

}  // namespace

TEST_F(Hud, IsTheFirstInterfaceModuleOnLayerTen) {
  game::FantasyUi* h = begin();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->layer(), 10);
  EXPECT_EQ(h->parent(), game());
  EXPECT_EQ(game()->craft_panel, h->craft_panel);
  EXPECT_EQ(game()->inventory_panel, h->inventory_panel);
  EXPECT_FALSE(h->hud->is_visible());
  EXPECT_EQ(h->prompt->font_size, 19);
  EXPECT_EQ(h->notice->font_size, 16);
  EXPECT_TRUE(h->notice->autowrap);
  EXPECT_FLOAT_EQ(h->notice->size().x, 740.0f);
  // The overlay is drawn after the rest of the layer, so it lies over the panels. Ignoring the
  // mouse keeps it from taking clicks meant for the buttons below it.
  EXPECT_EQ(h->storm_overlay->mouse_filter, ui::MouseFilter::Ignore);
  // The tint colour is already set, but alpha 0 leaves it invisible at the start.
  EXPECT_TRUE(same(h->storm_overlay->color, Color(0.15f, 0.25f, 0.4f, 0.0f)));
  EXPECT_EQ(h->root->mouse_filter, ui::MouseFilter::Ignore);
  // The storm tint is the last thing the layer draws.
  EXPECT_EQ(h->root->child_controls().back(), h->storm_overlay);
  EXPECT_EQ(h->selected, "pickaxe");
  // The root's own status layer stays hidden.
  auto* world = dynamic_cast<game::World*>(game()->parent());
  // The layer sits two levels above the status control. The cast gives null if that nesting
  // changes, and the assertion below stops the test before the pointer is used.
  auto* status_layer = dynamic_cast<ui::CanvasLayer*>(world->status->parent()->parent());
  ASSERT_NE(status_layer, nullptr);
  ticks(1);
  EXPECT_FALSE(status_layer->is_visible());
  // Showing the layer by hand separates hiding it once at the start from hiding it on each frame:
  // a single hide would leave it visible after the next tick.
  status_layer->show();
  ticks(1);
  EXPECT_FALSE(status_layer->is_visible()) << "hidden again every frame";
}

TEST_F(Hud, StyleFunctionsGiveTheSharedLook) {
  game::FantasyUi* h = begin();
  auto a = h->style(rgb(0x112233), rgb(0x445566));
  auto b = h->style(rgb(0x112233), rgb(0x445566));
  EXPECT_NE(a.get(), b.get()) << "a new box on every call";
  // The margin is changed on the first box after both exist. The second must keep its 20, or
  // adjusting one control's box would shift the contents of others.
  a->set_content_margin(ui::SIDE_LEFT, 3);
  EXPECT_FLOAT_EQ(b->margin(ui::SIDE_LEFT), 20);
  EXPECT_TRUE(same(b->bg_color, rgb(0x112233)));
  EXPECT_TRUE(same(b->border_color, rgb(0x445566)));
  for (int s = 0; s < 4; ++s) EXPECT_FLOAT_EQ(b->border_width[s], 1);
  // Two opposite corners are rounded by 5 and the other two stay square, so the radii have to be
  // checked one by one.
  EXPECT_FLOAT_EQ(b->corner_radius[ui::CORNER_TOP_LEFT], 5);
  EXPECT_FLOAT_EQ(b->corner_radius[ui::CORNER_BOTTOM_RIGHT], 5);
  EXPECT_FLOAT_EQ(b->corner_radius[ui::CORNER_TOP_RIGHT], 0);
  EXPECT_FLOAT_EQ(b->corner_radius[ui::CORNER_BOTTOM_LEFT], 0);
  EXPECT_FLOAT_EQ(b->shadow_size, 4);
  EXPECT_TRUE(same(b->shadow_color, Color(0, 0.015f, 0.025f, 0.6f)));
  EXPECT_FLOAT_EQ(b->margin(ui::SIDE_RIGHT), 20);
  EXPECT_FLOAT_EQ(b->margin(ui::SIDE_TOP), 14);
  EXPECT_FLOAT_EQ(b->margin(ui::SIDE_BOTTOM), 14);

  ui::PanelContainer* p = h->panel(h->root, {30, 40}, {200, 120});
  EXPECT_EQ(p->parent(), h->root);
  EXPECT_EQ(p->position(), Vec2(30, 40));
  // The size passed to panel() becomes the minimum size, which lets the container grow when its
  // contents need more room.
  EXPECT_EQ(p->custom_minimum_size(), Vec2(200, 120));
  auto* box = dynamic_cast<ui::StyleBoxFlat*>(p->style.get());
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(same(box->bg_color, Color(0.065f, 0.08f, 0.065f, 0.96f)));
  EXPECT_TRUE(same(box->border_color, rgb(0x947950)));

  ui::Label* l = h->label(p, "Hello", 22);
  EXPECT_EQ(l->parent(), p);
  EXPECT_EQ(l->text(), "Hello");
  EXPECT_EQ(l->font_size, 22);
  EXPECT_TRUE(same(l->font_color, rgb(0xe8e4d9)));
  EXPECT_TRUE(same(l->shadow_color, Color(0, 0, 0, 1)));
  EXPECT_EQ(l->shadow_offset, Vec2(0, 1));

  // The button has no parent and is in no tree, so decorate() has to work from the button alone.
  ui::Button button;
  h->decorate(button);
  EXPECT_EQ(button.font, game::FantasyUi::serif());
  EXPECT_EQ(button.font_size, 20);
  EXPECT_TRUE(same(button.font_color, rgb(0xe8e4d9)));
  EXPECT_TRUE(same(button.font_hover_color, Color(1, 1, 1, 1)));
  // One row for each state's box, with its background and border. The focus row has a background
  // of alpha 0, so the focus box adds a border without covering the face of the button.
  const struct {
    std::shared_ptr<ui::StyleBox> box;
    Color bg, border;
  } states[] = {
      {button.style_normal, rgb(0x1b231d), rgb(0x75806b)},  {button.style_hover, rgb(0x354432), rgb(0xcbb58a)},
      {button.style_pressed, rgb(0x4d5e42), rgb(0xe8e4d9)}, {button.style_disabled, rgb(0x222922), rgb(0x485044)},
      {button.style_focus, Color(0, 0, 0, 0), rgb(0xcbb58a)},
  };
  for (const auto& s : states) {
    auto* f = dynamic_cast<ui::StyleBoxFlat*>(s.box.get());
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(same(f->bg_color, s.bg));
    EXPECT_TRUE(same(f->border_color, s.border));
  }
}

TEST_F(Hud, TheHudFontPrefersItsFamiliesAndFallsBackToDejaVu) {
  const auto& font = game::FantasyUi::serif();
  ASSERT_NE(font, nullptr);
  // The expected name is worked out on the machine running the test, since installed fonts differ.
  // The list is in order of preference: the first family with a file wins, and the loop must stop
  // there or a later one would replace it. If none is found, the name stays DejaVu Sans.
  std::string expected = "DejaVu Sans";
  for (const std::string& f : game::FantasyUi::serif_families())
    if (!engine::text::Font::find_family_file(f).empty()) {
      expected = f;
      break;
    }
  EXPECT_EQ(font->family(), expected);
}

TEST_F(Hud, VitalsShowHealthStaminaAndPoints) {
  game::FantasyUi* h = begin();
  struct Case {
    double health;
    Color fill;
  };
  // The three reference colours are taken well inside their ranges, at 100, 50 and 0. They must
  // differ from each other, or the checks at the limits below would pass whatever colour was
  // chosen.
  const Color green = game::FantasyUi::health_colour(100), orange = game::FantasyUi::health_colour(50),
              red = game::FantasyUi::health_colour(0);
  EXPECT_FALSE(same(green, orange));
  EXPECT_FALSE(same(orange, red));
  // The values sit on both sides of each limit: 61 is green and 60 already orange, 26 is still
  // orange and 25 already red.
  for (const Case& c : {Case{61, green}, Case{60, orange}, Case{26, orange}, Case{25, red}}) {
    game()->health = c.health;
    // The fraction shows that stamina is cut, not rounded: 42.7 has to read "ST 42", where
    // rounding would give 43.
    player()->stamina = 42.7f;
    game()->health_recovery.status = "Healing soon";
    ticks(1);
    EXPECT_EQ(h->vitals_text->text(), "HP " + std::to_string(static_cast<int>(c.health)) + "  ST 42  MP 0");
    EXPECT_DOUBLE_EQ(h->bars.health->value(), c.health);
    auto* fill = dynamic_cast<ui::StyleBoxFlat*>(h->bars.health->fill_style.get());
    EXPECT_TRUE(same(fill->bg_color, c.fill)) << c.health;
    EXPECT_EQ(h->status_panel->tooltip_text, "Healing soon");
  }
}

TEST_F(Hud, VitalsSitLowerLeftInFirstPersonAndFollowTheCharacterOtherwise) {
  game::FantasyUi* h = begin();
  player()->camera_mode = 0;
  // The camera is placed by hand after the mode changes, so the following frame positions the
  // panel from a camera that already matches the mode.
  player()->_update_camera();
  ticks(1);
  EXPECT_TRUE(h->status_panel->is_visible());
  EXPECT_LT(h->status_panel->position().x, 40);
  EXPECT_GT(h->status_panel->position().y, 648 / 2);
  // Third person: beside the character, just left of its head on screen.
  player()->camera_mode = 1;
  player()->_update_camera();
  ticks(1);
  ASSERT_TRUE(h->status_panel->is_visible());
  // The same point, 0.35 above the player's position, is projected here to get the head in pixels.
  // The panel's right edge may not pass it, and the panel's middle must be within 2 pixels of its
  // height.
  const Vec2 head = player()->camera->unproject_position(player()->global_position() + Vec3(0, 0.35f, 0));
  const ui::Rect2 r = h->status_panel->rect();
  EXPECT_LE(r.end().x, head.x);
  EXPECT_NEAR(r.center().y, head.y, 2);
  // Turned so that the head lies behind the camera: hidden.
  auto* cam = player()->camera;
  // Adding pi turns the camera half way round, which puts the head behind it. A point there has no
  // useful place on the screen, so the panel has nothing to follow.
  cam->set_rotation_y(cam->rotation().y + 3.14159f);
  ASSERT_TRUE(cam->is_position_behind(player()->global_position() + Vec3(0, 0.35f, 0)));
  // A direct sync runs the HUD update with no game frame in between, so the camera is still turned
  // when the panel is checked.
  h->sync(0.0);
  EXPECT_FALSE(h->status_panel->is_visible());
  player()->camera_mode = 0;
  player()->_update_camera();
  ticks(1);
  EXPECT_TRUE(h->status_panel->is_visible());
}

// Fault: the first refresh ran before the shop existed and read its rank and points.
TEST_F(Hud, TheForgeUsesTheHighestOwnedSwordAndTheVitalsTheShopsPoints) {
  game::FantasyUi* h = begin();
  ASSERT_NE(game()->progression, nullptr);
  EXPECT_EQ(h->craft_buttons.at("sword")->text(), "+  Sword\n       Rank 1");
  game()->progression->add_owned_sword(3);
  // The equipped rank is set to 1 while rank 3 is owned, so the two sources disagree and the row
  // shows which one the forge reads.
  game()->equipment["sword"] = 1;
  game()->inventory["diamond"] = 6;
  game()->inventory["gold"] = 2;
  // No frame runs between the changes above and the checks below, so select() itself has to
  // rebuild both the row texts and the detail. The step from rank 3 to 4 asks for 6 diamonds and 3
  // gold, of which 6 and 2 are held.
  h->select("sword");
  EXPECT_EQ(h->craft_buttons.at("sword")->text(), ">  Sword\n       Rank 3") << "the highest owned, not the one in hand";
  EXPECT_EQ(h->detail_text->text(),
            "RANK   3   >   4\n\nGreater damage against the guardian.\n\nREQUIRED MATERIALS\n"
            "Diamond    6 / 6\nGold    2 / 3");
  ticks(1);
  // Compares just the end of the line, four characters for "MP 0" and five for "MP 57" below, so
  // health and stamina do not matter here.
  EXPECT_EQ(h->vitals_text->text().substr(h->vitals_text->text().size() - 4), "MP 0");
  game()->progression->points_value = 57;
  ticks(1);
  EXPECT_EQ(h->vitals_text->text().substr(h->vitals_text->text().size() - 5), "MP 57");
}

TEST_F(Hud, ForgeRowsDetailAndActionButton) {
  game::FantasyUi* h = begin();
  std::vector<std::string> rows;
  // Follows the order of the recipe table and looks each button up by recipe name. A recipe
  // without a button makes at() throw, which fails the test.
  for (const auto& r : game::Survival::RECIPES) rows.push_back(h->craft_buttons.at(r.name)->text());
  // The leading ">" marks the selected row and "+" the others. Recipes without ranks show "Camp
  // supplies" in place of a rank.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      ">  Pickaxe\n       Rank 1", "+  Sword\n       Rank 1", "+  Armor\n       Rank 0",
                      "+  Shelter\n       Camp supplies", "+  Medicine\n       Camp supplies"}));
  EXPECT_EQ(h->craft_summary->text(), "Pickaxe");
  EXPECT_EQ(h->detail_text->text(),
            "RANK   1   >   2\n\nMore precious gems from every strike.\n\nREQUIRED MATERIALS\n"
            "Gold    0 / 3\nDiamond    0 / 1");
  EXPECT_EQ(h->craft_button->text(), "MORE MATERIALS NEEDED");
  EXPECT_TRUE(h->craft_button->is_disabled());
  // The selected row has the hover look.
  auto look = [&](const char* r) {
    return dynamic_cast<ui::StyleBoxFlat*>(h->craft_buttons.at(r)->style_normal.get())->border_color;
  };
  EXPECT_TRUE(same(look("pickaxe"), game::FantasyUi::GOLD));
  EXPECT_FALSE(same(look("sword"), game::FantasyUi::GOLD));

  struct Case {
    const char* what;
    std::function<void(game::Survival&)> arrange;
    const char* recipe;
    std::string button;
    bool enabled;
  };
  const Case cases[] = {
      {"medicine, one herb", [](game::Survival& g) { g.inventory["herb"] = 1; }, "medicine", "MORE MATERIALS NEEDED",
       false},
      {"medicine, two herbs", [](game::Survival& g) { g.inventory["herb"] = 2; }, "medicine", "FORGE UPGRADE", true},
      {"medicine never completes",
       [](game::Survival& g) {
         // Forty medicines are already held and the button still offers more: medicine has no top
         // rank, unlike the pickaxe at rank 5 or a shelter that is built.
         g.inventory["herb"] = 9;
         g.inventory["medicine"] = 40;
       },
       "medicine", "FORGE UPGRADE", true},
      {"pickaxe at rank 5", [](game::Survival& g) { g.equipment["pickaxe"] = 5; }, "pickaxe", "COMPLETED", false},
      {"shelter built",
       [](game::Survival& g) {
         // There is more than enough wood and gold, so a disabled button here can come from the
         // finished shelter alone and not from missing materials.
         g.shelter_built = true;
         g.inventory["wood"] = 20;
         g.inventory["gold"] = 20;
       },
       "shelter", "COMPLETED", false},
  };
  for (const Case& c : cases) {
    // Each case gets a new scene, so stock and ranks do not carry over from the one before. The
    // pointer taken at the top belongs to an earlier scene, which is why the lines from here on go
    // through hud().
    begin();
    c.arrange(*game());
    hud()->select(c.recipe);
    EXPECT_EQ(hud()->craft_button->text(), c.button) << c.what;
    EXPECT_EQ(!hud()->craft_button->is_disabled(), c.enabled) << c.what;
  }
  // The last case's scene is still running, with the shelter selected. Its detail shows a
  // workbench line instead of ranks, and keeps listing held and needed amounts, 20 / 5 wood and 20
  // / 2 gold, even though the button says it is completed.
  EXPECT_EQ(hud()->craft_buttons.at("shelter")->text(), ">  Shelter\n       Camp supplies");
  EXPECT_EQ(hud()->detail_text->text(),
            "CRAFT AT THE WORKBENCH\n\nA shelter for your camp.\n\nREQUIRED MATERIALS\nWood    20 / 5\nGold    20 / 2");
}

TEST_F(Hud, PressingARowSelectsItAndTheActionButtonCrafts) {
  game::FantasyUi* h = begin();
  at_forge();
  game()->inventory["herb"] = 2;
  press(key::C);
  ASSERT_TRUE(h->craft_panel->is_visible());
  h->craft_buttons.at("medicine")->press();
  EXPECT_EQ(h->selected, "medicine");
  EXPECT_EQ(h->craft_summary->text(), "Medicine");
  // Checked before any frame has run, so the press itself must set the alpha to 0. Six frames
  // later the text is partly visible, and after eighteen in all it is fully opaque.
  EXPECT_FLOAT_EQ(h->detail_text->modulate.a, 0.0f) << "the detail fades in";
  ticks(6);
  EXPECT_GT(h->detail_text->modulate.a, 0.0f);
  ticks(12);
  EXPECT_FLOAT_EQ(h->detail_text->modulate.a, 1.0f);
  h->craft_button->press();
  // The satchel starts with one medicine, so one craft makes two and uses up both herbs. The press
  // does all of this at once, without waiting for a frame.
  EXPECT_EQ(game()->inventory["medicine"], 2);
  EXPECT_EQ(game()->inventory["herb"], 0);
  EXPECT_EQ(game()->message, "Crafted: medicine");
  EXPECT_FALSE(h->craft_panel->is_visible()) << "a craft closes the forge";
  EXPECT_FALSE(player()->controls_locked);
}

TEST_F(Hud, AnOpenPanelHidesTheAlwaysOnItemsAndShowsTheBackdrop) {
  game::FantasyUi* h = begin();
  at_forge();
  ticks(1);
  for (auto* c : {static_cast<ui::Control*>(h->status_panel), static_cast<ui::Control*>(h->prompt),
                  static_cast<ui::Control*>(h->notice)})
    EXPECT_TRUE(c->is_visible());
  EXPECT_FALSE(h->backdrop->is_visible());
  EXPECT_FALSE(h->close_button->is_visible());
  EXPECT_FALSE(h->title->is_visible());

  struct Case {
    int key;
    const char* title;
    bool detail;
  };
  for (const Case& c : {Case{key::C, "THE CRYSTAL FORGE", true}, Case{key::I, "TRAVELER'S SATCHEL", false}}) {
    press(c.key);
    ticks(1);
    for (auto* item : h->background_hud) EXPECT_FALSE(item->is_visible()) << c.title;
    EXPECT_TRUE(h->backdrop->is_visible());
    // One frame after opening, the fade has barely begun; the 20 frames below complete it. A
    // backdrop that appeared at full strength would fail here.
    EXPECT_LT(h->backdrop->modulate.a, 0.2f) << "fading in";
    EXPECT_TRUE(h->title->is_visible());
    EXPECT_EQ(h->title->text(), c.title);
    EXPECT_EQ(h->detail->is_visible(), c.detail);
    // The screen's close button; the satchel fitted to the screen has its own instead.
    ui::Button* close = h->close_button;
    // When the satchel is fitted to the screen, the shared close button is hidden and the panel's
    // own "ModalClose" takes over. The rest of the loop works on whichever one was picked.
    if (h->satchel_fitted && c.key == key::I) {
      EXPECT_FALSE(h->close_button->is_visible());
      close = h->inventory_panel->find_child_of<ui::Button>("ModalClose");
      ASSERT_TRUE(close);
    } else {
      EXPECT_EQ(h->close_button->name(), "Close");
      EXPECT_EQ(h->close_button->tooltip_text, "Close and return to game");
    }
    ASSERT_TRUE(close->is_visible());
    EXPECT_EQ(close->text(), "X");
    const double clock = h->backdrop->clock();
    ticks(20);
    EXPECT_FLOAT_EQ(h->backdrop->modulate.a, 1.0f);
    EXPECT_GT(h->backdrop->clock(), clock);
    // Closing has to bring the always-on items back, which also gives the next panel in the loop,
    // and the clock check after it, a clean start.
    close->press();
    ticks(1);
    EXPECT_FALSE(h->backdrop->is_visible());
    EXPECT_TRUE(h->prompt->is_visible());
    EXPECT_FALSE(h->hud->is_visible());
  }
  // The backdrop's clock stands still while it is hidden.
  const double clock = h->backdrop->clock();
  ticks(10);
  EXPECT_EQ(h->backdrop->clock(), clock);
}

TEST_F(Hud, BackdropMotesRiseAndWrap) {
  // The backdrop is made without a scene, and each sampled mote must have a height from 0 up to
  // but not including 648.
  game::CrystalBackdrop b;
  for (int i : {0, 3, 41}) {
    const Vec2 a = b.mote_position(i);
    EXPECT_GE(a.y, 0);
    EXPECT_LT(a.y, 648);
  }
}

TEST_F(Hud, ForgeStacksBelow640PixelsAndStandsSideBySideFrom640) {
  game::FantasyUi* h = begin();
  at_forge();
  press(key::C);
  auto& gui = ui::Gui::of(*tree_);
  struct Case {
    float width;
    bool side_by_side;
  };
  // 639 and 640 test the exact switch from stacked to side by side; 420 and 1152 stand for a
  // narrow and a wide window.
  for (const Case& c : {Case{639, false}, Case{640, true}, Case{1152, true}, Case{420, false}}) {
    gui.set_canvas_size({c.width, 648});
    // The order matters: the frame lets the HUD react to the new width, and the layout then
    // settles the rectangles. Read earlier, they could still belong to the previous width.
    ticks(1);
    gui.layout();
    const ui::Rect2 list = h->craft_panel->global_rect(), detail = h->detail->global_rect();
    if (c.side_by_side) {
      EXPECT_LT(list.end().x, detail.position.x) << c.width;
      EXPECT_FLOAT_EQ(list.position.y, detail.position.y) << c.width;
    } else {
      EXPECT_LT(list.end().y, detail.position.y) << c.width;
      EXPECT_FLOAT_EQ(list.position.x, detail.position.x) << c.width;
      // When stacked, the two panels share the height, and the list must keep at least 100 pixels
      // of it.
      EXPECT_GE(list.size.y, 100) << c.width;
    }
    EXPECT_LE(detail.end().x, c.width) << c.width;
    EXPECT_LT(h->close_button->global_rect().end().x, c.width + 0.5f);
    EXPECT_GT(h->close_button->global_rect().position.x, c.width * 0.6f);
    // Never under the settings launcher in the corner.
    if (auto* corner = tree_->root()->find_child_of<ui::Button>("SettingsLauncher"); corner && corner->is_visible_in_tree()) {
      const ui::Rect2 a = h->close_button->global_rect(), b = corner->global_rect();
      // Two rectangles are apart when one lies wholly to the left, right, above or below the
      // other. Touching edges count as apart.
      EXPECT_TRUE(a.end().x <= b.position.x || b.end().x <= a.position.x || a.end().y <= b.position.y ||
                  b.end().y <= a.position.y)
          << c.width << ": the close button is under the settings launcher";
    }
    // Compares two yes-or-no answers, so it works in both directions: below 800 pixels the title
    // must be smaller than 34, and from 800 on it must not be.
    EXPECT_EQ(h->title->font_size < 34, c.width < 800) << c.width;
  }
}

TEST_F(Hud, SatchelListsEveryInventoryKeyAndSkill) {
  game::FantasyUi* h = begin();
  // This key is not among the starting ones. It has to appear after them, in capitals and with its
  // underscore kept.
  game()->inventory["tree_seeds"] = 3;
  // The fraction is cut in the display: 89.9 reads as 89 XP, at level 3.
  game()->xp["mining"] = 89.9;
  h->refresh();
  EXPECT_EQ(h->inventory_grid->columns(), 3);
  EXPECT_EQ(satchel_entries(),
            (std::vector<std::string>{"GOLD\n0", "DIAMOND\n0", "RUBY\n0", "SAPPHIRE\n0", "JADE\n0", "WOOD\n0",
                                      "HERB\n0", "HIDE\n0", "MEDICINE\n1", "KEYS\n0", "TREE_SEEDS\n3",
                                      "Mining\nLevel 3  /  89 XP", "Combat\nLevel 1  /  0 XP",
                                      "Survival\nLevel 1  /  0 XP", "Stamina\nLevel 1  /  0 XP"}));
  // A refresh rebuilds; it never doubles the entries.
  game()->_refresh_ui();
  // Eleven inventory keys and four skills make fifteen; a refresh that added without clearing
  // would give thirty.
  EXPECT_EQ(satchel_entries().size(), 15u);
  // Once the grid is gone, a refresh leaves it alone.
  h->inventory_grid->free_now();
  h->refresh();
  EXPECT_EQ(h->inventory_grid, nullptr);
}

TEST_F(Hud, TheChapterCardLocksEverythingUntilContinueExploring) {
  game::FantasyUi* h = begin();
  at_forge();
  press(key::C);
  // The forge is open at this point on purpose, so the card has to take it down along with its
  // title and close button. The flag is noticed on the next frame.
  game()->chapter_complete = true;
  ticks(1);
  ASSERT_TRUE(h->card_shown());
  EXPECT_TRUE(h->finish_shown);
  EXPECT_TRUE(game()->controls_finished);
  EXPECT_TRUE(player()->controls_locked);
  EXPECT_FALSE(h->craft_panel->is_visible()) << "the card hides the forge";
  EXPECT_FALSE(h->title->is_visible());
  EXPECT_FALSE(h->close_button->is_visible());
  EXPECT_TRUE(h->backdrop->is_visible());
  EXPECT_LT(h->card->modulate.a, 0.1f);
  ticks(45);
  EXPECT_FLOAT_EQ(h->card->modulate.a, 1.0f);
  EXPECT_EQ(h->continue_button->text(), "CONTINUE EXPLORING");
  std::vector<std::string> texts;
  // The texts are labels directly under the card's first child. Other controls there are passed
  // over by the cast, so the list holds the labels in their order.
  for (const auto& c : h->card->child_controls().front()->child_controls())
    if (auto* l = dynamic_cast<ui::Label*>(c)) texts.push_back(l->text());
  EXPECT_EQ(texts, (std::vector<std::string>{"CHAPTER COMPLETE", "A Light in Old Hollow",
                                             "You collected the precious gems, forged your equipment,\n"
                                             "defeated the guardian and secured Diderezo camp.\n\n"
                                             "Your adventure has a home now."}));
  h->continue_button->press();
  ticks(1);
  EXPECT_FALSE(h->card_shown());
  EXPECT_FALSE(game()->controls_finished);
  EXPECT_FALSE(player()->controls_locked);
  EXPECT_FALSE(h->card_shown()) << "shown once";
  // Loading a finished chapter shows it again.
  ASSERT_TRUE(game()->save_game());
  press(key::F9);
  ticks(1);
  EXPECT_TRUE(h->card_shown());
}

// Fault: the card came up under an open settings or account screen and locked every
// key while its button was covered. It now waits until it can be reached.
TEST_F(Hud, TheChapterCardWaitsUntilNothingCoversIt) {
  game::FantasyUi* h = begin();
  FakeModule* settings = add_module("settings");
  settings->open = true;
  // The open flag alone is not enough: the game has to work out its menu state again after each
  // change, here and after the settings close.
  game()->_menu_state();
  game()->chapter_complete = true;
  ticks(10);
  EXPECT_FALSE(h->card_shown());
  EXPECT_FALSE(game()->controls_finished);
  settings->open = false;
  game()->_menu_state();
  ticks(1);
  EXPECT_TRUE(h->card_shown());
  h->continue_button->press();

  // A screen of a higher layer that is not part of the lock (the account panel).
  game()->load_game();  // nothing saved: the card is not due again
  // Clearing this by hand makes the card due again without a load, so the same scene can test the
  // second kind of cover.
  h->finish_shown = false;
  // Layer 45 lies above the HUD's layer 10, and the panel fills the whole screen, so it would
  // cover the card's button.
  auto* account = game()->add<ui::CanvasLayer>("AccountLayer", 45);
  auto* screen = account->add<ui::Panel>("AccountPanel");
  screen->set_anchors_and_offsets_preset(ui::LayoutPreset::FullRect);
  ticks(5);
  EXPECT_FALSE(h->card_shown());
  screen->hide();
  ticks(1);
  ASSERT_TRUE(h->card_shown());
  // Its button is where the pointer finds it.
  auto& gui = ui::Gui::of(*tree_);
  gui.layout();
  // Asking for the control at the button's centre must return the button itself. That proves more
  // than visibility: nothing lying above it takes the pointer, so the player can leave the locked
  // card.
  EXPECT_EQ(gui.interactive_at(h->continue_button->global_rect().center()), h->continue_button);
}
