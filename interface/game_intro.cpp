// The intro's screen: pausing, the timeline texts, the character choice and begin.
#include "interface/game_intro.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/player.h"
#include "engine/render/camera3d.h"
#include "engine/render/image_io.h"
#include "engine/render/sub_viewport.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/format.h"
#include "interface/fantasy_ui.h"
#include "interface/player_settings.h"

namespace game {

using engine::text::format;

namespace ui = engine::ui;
using engine::Color;
using engine::Vec2;

namespace {

const Color kBackdrop = Color::rgb8(0x08, 0x10, 0x12);
const Color kCard = Color::rgb8(0x13, 0x22, 0x22);
const Color kCardOn = Color::rgb8(0x2b, 0x45, 0x3e);
const Color kBorder = Color::rgb8(0x94, 0x79, 0x50);
const Color kWarn = Color::rgb8(0xf0, 0x9a, 0x6a);

std::shared_ptr<engine::Texture> portrait(const std::string& id) {
  return engine::load_texture("assets/ui/character_icons/" + id + ".png");
}

// A card or gender button: a brighter fill and a 2 px border when selected.
void style_choice(ui::Button& b, bool selected) {
  auto box = FantasyUi::style(selected ? kCardOn : kCard, selected ? FantasyUi::GOLD : kBorder);
  box->set_border_width_all(selected ? 2.0f : 1.0f);
  box->set_content_margin_all(8.0f);
  auto hover = FantasyUi::style(kCardOn, FantasyUi::GOLD);
  // The hover border has the same width as the resting one, and the margins match, so pointing at
  // a button changes its colours without shifting its content.
  hover->set_border_width_all(selected ? 2.0f : 1.0f);
  hover->set_content_margin_all(8.0f);
  b.style_normal = box;
  b.style_focus = box;
  b.style_hover = hover;
  b.style_pressed = hover;
}

const CharacterProfile& profile_or_first(const std::string& id) {
  const CharacterProfile* p = Player::find_profile(id);
  // An unknown or empty id falls back to the first profile, so callers always get a valid
  // reference. This relies on CHARACTER_PROFILES not being empty.
  return p ? *p : Player::CHARACTER_PROFILES[0];
}

}  // namespace

GameIntro::GameIntro() : ui::Control("GameIntro") {}

void GameIntro::setup(Survival& g, bool has_save) {
  // 1.
  game = &g;
  saved = has_save;
  // The intro pauses the tree just below. Without this mode its own processing would stop with the
  // rest, and the timeline would never reach the choice.
  set_process_mode(engine::Node::ProcessMode::Always);
  set_anchors_and_offsets_preset(ui::LayoutPreset::FullRect);
  // 2. and 3.
  g.auto_save = false;
  if (tree()) tree()->set_paused(true);
  // 4.
  if (g.player) g.player->set_mouse_capture(false);
  if (tree()) tree()->input().set_mouse_mode(engine::MouseMode::Visible);
  // 5.
  hide_layers();
  // 6. and 7.
  build_screen();
  // This needs the card row and the gender buttons from build_screen(), and must run before the
  // first step(), whose layout sizes the cards.
  _refresh_designs();
  // 8.
  step(0.0);
  set_process(true);
}

void GameIntro::hide_layers() {
  engine::SceneTree* t = tree();
  // Without a current scene there are no layers to search, and begin() will simply find an empty
  // list.
  if (!t || !t->current_scene()) return;
  std::vector<ui::CanvasLayer*> layers;
  t->current_scene()->find_all(layers);
  const engine::Node* own = parent();
  for (ui::CanvasLayer* l : layers) {
    // Layers above the intro stay: the confirmations and the update notice are
    // meant to be answered over it.
    if (l == own || !l->is_visible() || l->layer() > LAYER) continue;
    l->hide();
    // Ids are kept instead of pointers because a layer may be freed while the intro is up; begin()
    // looks each one up and skips those that are gone. Layers that were already hidden are not
    // recorded, so begin() does not reveal them.
    hidden_layers.push_back(l->id());
  }
}

// The screen -------------------------------------------------------------------------------------

void GameIntro::build_screen() {
  // Children are laid out and drawn in the order they are added, so the backdrop comes first and
  // the column's widgets follow from top to bottom.
  auto* back = add<ui::ColorRect>("Backdrop", kBackdrop);
  back->set_anchors_and_offsets_preset(ui::LayoutPreset::FullRect);
  auto* column = add<ui::VBoxContainer>("Column");
  column->set_anchors_and_offsets_preset(ui::LayoutPreset::FullRect, 18.0f);
  column->separation = 8;
  auto centred = [&](const std::string& text, int size, Color c) {
    ui::Label* l = FantasyUi::label(column, text, size);
    l->horizontal_alignment = ui::HAlign::Center;
    l->font_color = c;
    return l;
  };
  heading = centred(TITLE, 34, FantasyUi::GOLD);
  caption = centred("", 20, FantasyUi::IVORY);
  clip_frame = column->add<ui::TextureRect>("ClipFrame");
  clip_frame->ignore_texture_size = true;
  clip_frame->stretch_mode = ui::TextureRect::Stretch::Scale;
  clip_frame->size_flags_horizontal = ui::SIZE_SHRINK_CENTER;
  spacer = column->add<ui::Control>("Spacer");
  // The empty spacer takes the spare height while the clip plays, pushing the texts and the
  // progress bar to the bottom. end_clip() hides it so that the choice, which also expands, gets
  // that room.
  spacer->size_flags_vertical = ui::SIZE_EXPAND_FILL;
  spacer->mouse_filter = ui::MouseFilter::Ignore;
  detail = centred("", 17, FantasyUi::IVORY);
  detail->autowrap = true;
  status = centred("", 16, FantasyUi::GOLD);
  progress = column->add<ui::ProgressBar>("Progress");
  progress->set_min(0.0);
  progress->set_max(100.0);
  progress->set_step(0.0);
  progress->show_percentage = true;
  progress->size_flags_horizontal = ui::SIZE_SHRINK_CENTER;
  progress->set_custom_minimum_size(Vec2(480.0f, 22.0f));
  // This must follow the creation of clip_frame, whose parent build_choice() uses as the column to
  // add itself to.
  build_choice();
  build_clip();
  if (clip) clip_frame->texture = clip->texture();
}

void GameIntro::build_choice() {
  Control* column = clip_frame ? static_cast<Control*>(clip_frame->parent()) : this;
  choice = column->add<ui::VBoxContainer>("Choice");
  choice->size_flags_vertical = ui::SIZE_EXPAND_FILL;
  choice->separation = 12;
  ui::Label* title = FantasyUi::label(choice, "CHOOSE YOUR TRAVELER", 24);
  title->horizontal_alignment = ui::HAlign::Center;
  title->font_color = FantasyUi::GOLD;
  auto* genders = choice->add<ui::HBoxContainer>("Genders");
  genders->alignment = ui::BoxContainer::Alignment::Center;
  genders->separation = 14;
  // The name serves as node name, caption and the gender passed to _select_gender(), so it must
  // match the spelling the character profiles use. The closure holds its own string copy.
  auto gender = [&](const char* name, const char* first) {
    auto* b = genders->add<ui::Button>(name, name);
    FantasyUi::decorate(*b);
    b->icon = portrait(first);
    b->icon_max_width = 44.0f;
    b->set_custom_minimum_size(Vec2(170.0f, 56.0f));
    b->pressed.connect([this, g = std::string(name)] { _select_gender(g); });
    return b;
  };
  male_button = gender("Male", "male_vanguard");
  female_button = gender("Female", "female_dawnwarden");
  cards = choice->add<ui::HBoxContainer>("Cards");
  cards->alignment = ui::BoxContainer::Alignment::Center;
  cards->separation = 12;
  notice = FantasyUi::label(choice, "", 16);
  notice->horizontal_alignment = ui::HAlign::Center;
  notice->font_color = kWarn;
  notice->autowrap = true;
  notice->set_name("Notice");
  // The intro hides the HUD and the message timer waits, so a refused save's line
  // is shown here, where the player decides what to do with it.
  if (game && game->load_refused) notice->set_text(game->message);
  // An empty notice is hidden so that it takes no space between the cards and the buttons. The
  // test has to come after the text is set.
  notice->set_visible(!notice->text().empty());
  auto* buttons = choice->add<ui::HBoxContainer>("Buttons");
  buttons->alignment = ui::BoxContainer::Alignment::Center;
  buttons->separation = 16;
  // Both captions lead to the same begin(); what differs is whether a save was present when the
  // intro was set up.
  start_button = buttons->add<ui::Button>("Begin", saved ? "CONTINUE" : "PLAY");
  FantasyUi::decorate(*start_button);
  start_button->set_custom_minimum_size(Vec2(220.0f, 54.0f));
  start_button->pressed.connect([this] { begin(); });
  if (saved) {
    new_game_button = buttons->add<ui::Button>("NewGame", "NEW GAME");
    FantasyUi::decorate(*new_game_button);
    new_game_button->set_custom_minimum_size(Vec2(200.0f, 54.0f));
    // This only asks for a restart. The intro stays up and begin() is not called from here.
    new_game_button->pressed.connect([this] {
      if (game) game->request_restart();
    });
  }
  choice->hide();
}

bool GameIntro::choice_shown() const { return choice && choice->is_visible(); }

Vec2 GameIntro::clip_size(Vec2 screen) {
  const float width = std::min(1200.0f, screen.x - 48.0f);
  // The frame is twice as wide as high. A 1280 x 720 screen allows a width of 1200, but 52% of the
  // height is 374.4, so the result is 749 x 374. The lower limit wins on tiny screens, giving 224
  // x 112 even where that is wider than the window.
  const float height = std::clamp(std::min(width * 0.5f, screen.y * 0.52f), 112.0f, 520.0f);
  return Vec2(std::round(height * 2.0f), std::round(height));
}

float GameIntro::card_width(float screen_width, int count) {
  // Four cards on a 400 px screen get 82 px each, while five on 1280 px reach the cap of 150. A
  // count of 0 is treated as 1 to avoid dividing by zero.
  return std::max(72.0f, std::min(150.0f, (screen_width - 72.0f) / static_cast<float>(std::max(1, count))));
}

void GameIntro::layout(Vec2 screen) {
  const float w = card_width(screen.x, static_cast<int>(design_cards.size()));
  // Once the clip ends the choice takes its height: larger cards and portraits.
  const float h = clip_ended_ ? std::clamp(screen.y * 0.3f, 120.0f, 210.0f) : 120.0f;
  for (ui::Button* c : design_cards) {
    c->set_custom_minimum_size(Vec2(w, h));
    // The portrait must fit beside a 24 px margin and above 50 px for the title. A card of 150 x
    // 120 gives 70 px; at 150 x 210, after the clip on a 720 px high screen, it grows to 126.
    c->icon_max_width = std::max(40.0f, std::min(w - 24.0f, h - 50.0f));
  }
  const float g = clip_ended_ ? 64.0f : 44.0f;
  for (ui::Button* b : {male_button, female_button}) {
    b->icon_max_width = g;
    b->set_custom_minimum_size(Vec2(clip_ended_ ? 200.0f : 170.0f, g + 16.0f));
  }
  if (!clip_ended_ && clip_frame) {
    const Vec2 s = clip_size(screen);
    clip_frame->set_custom_minimum_size(s);
    // step() runs this layout on each call, so the viewport is resized only when its whole-pixel
    // size really differs.
    if (clip && (clip->size().x != static_cast<int>(s.x) || clip->size().y != static_cast<int>(s.y)))
      clip->set_size({static_cast<int>(s.x), static_cast<int>(s.y)});
  }
}

// The timeline -------------------------------------------------------------------------------------

int GameIntro::step_at(double at, double* t) {
  // Step 3 is the default and the tests use a strict less-than, so a time exactly on a boundary
  // belongs to the later step with t at 0. The clamp keeps t within 0 to 1 for times outside the
  // timeline, and t may be null.
  int s = 3;
  double from = STEP_TWO_END, length = INTRO_LENGTH - STEP_TWO_END;
  if (at < STEP_ONE_END) {
    s = 1;
    from = 0.0;
    length = STEP_ONE_END;
  } else if (at < STEP_TWO_END) {
    s = 2;
    from = STEP_ONE_END;
    length = STEP_TWO_END - STEP_ONE_END;
  }
  if (t) *t = std::clamp((at - from) / length, 0.0, 1.0);
  return s;
}

void GameIntro::step(double delta) {
  // A negative or non-finite delta counts as zero, so the timeline cannot run backwards or get
  // stuck on a value that fails every comparison.
  if (!std::isfinite(delta) || delta < 0.0) delta = 0.0;
  elapsed = std::min(INTRO_LENGTH, elapsed + delta);
  // Layout comes before the early return, so the choice screen still follows window size changes
  // once the clip is over.
  if (tree()) layout(ui::Gui::of(*tree()).canvas_size());
  if (clip_ended_) return;
  if (elapsed >= INTRO_LENGTH) {
    end_clip();
    return;
  }
  double t = 0.0;
  const int s = step_at(elapsed, &t);
  if (s == 1) {
    caption->set_text("STEP 1 OF 3  |  MINE A GEM");
    detail->set_text("Mine glowing gems with your pickaxe. Mining gives XP and helps you level up.");
    const int level = game ? game->player_level() : 1;
    // The level-up line is display only: it reads the player's level and shows the next one, but
    // changes nothing in the game.
    status->set_text(t >= 0.78 ? format("LEVEL UP!  LEVEL %d -> %d", level, level + 1)
                               : "GEMS + XP  |  MINING EXPERIENCE EARNED");
  } else if (s == 2) {
    caption->set_text("STEP 2 OF 3  |  FIGHT A WEAK RAPTOR");
    detail->set_text("Use your sword to defeat a low-level raptor. Defeating enemies gives Combat XP.");
    status->set_text(t >= 0.82 ? "RAPTOR DEFEATED!  |  COMBAT XP AND MATERIALS EARNED"
                               : format("EMBER RAPTOR  Lv. 1  |  HEALTH %d%%", static_cast<int>((1.0 - t) * 100.0)));
  } else {
    caption->set_text("STEP 3 OF 3  |  CHECK YOUR GOALS");
    detail->set_text("Open Goals to see your next task.");
    status->set_text("GOALS SHOW YOUR NEXT TASK");
  }
  // The bar shows progress through the whole intro, not through the current step, whose fraction
  // is t.
  progress->set_value(elapsed / INTRO_LENGTH * 100.0);
  pose_clip(s, t);
}

void GameIntro::end_clip() {
  // The flag makes step() return early from now on, so the ending runs once, and it switches
  // layout() to the larger sizes. That is why layout() is called again at the end of this method.
  clip_ended_ = true;
  clip_frame->hide();
  // The frame is hidden, so the clip's viewport stops rendering and its scene stops processing
  // instead of costing time behind the choice.
  if (clip) clip->update_mode = engine::SubViewport::UpdateMode::Disabled;
  if (stage) stage->set_process_mode(engine::Node::ProcessMode::Disabled);
  caption->set_text("YOUR ADVENTURE BEGINS");
  for (ui::Control* c : {static_cast<ui::Control*>(detail), static_cast<ui::Control*>(status),
                         static_cast<ui::Control*>(progress), spacer})
    c->hide();
  choice->show();
  if (tree()) layout(ui::Gui::of(*tree()).canvas_size());
}

// The choice ---------------------------------------------------------------------------------------

void GameIntro::_refresh_designs(const std::string& preferred_id) {
  std::string id = preferred_id;
  // With no id given, the player's current character decides which gender and card start out
  // selected.
  if (id.empty() && game && game->player) id = game->player->character_name;
  const CharacterProfile& profile = profile_or_first(id);
  gender_choice = profile.gender;
  // The old cards go at the end of the frame; hidden now so they take no room.
  for (ui::Button* c : design_cards) {
    c->hide();
    c->queue_free();
  }
  // The list is cleared at once, although the old buttons live until the end of the frame, so
  // layout() and highlight() do not touch cards that are about to go.
  design_cards.clear();
  const std::vector<std::string> ids = Player::character_ids(gender_choice);
  selected_design = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto* card = cards->add<ui::Button>("Design_" + ids[i], profile_or_first(ids[i]).title);
    FantasyUi::decorate(*card);
    card->font_size = 16;
    card->icon = portrait(ids[i]);
    card->icon_position = ui::IconPosition::Top;
    const int index = static_cast<int>(i);
    card->pressed.connect([this, index] { _select_design(index); });
    design_cards.push_back(card);
    // Index 0 stays selected unless the profile's id turns up in the list for its gender.
    if (ids[i] == profile.id) selected_design = index;
  }
  highlight();
}

void GameIntro::highlight() {
  style_choice(*male_button, gender_choice == "Male");
  style_choice(*female_button, gender_choice == "Female");
  for (std::size_t i = 0; i < design_cards.size(); ++i)
    style_choice(*design_cards[i], static_cast<int>(i) == selected_design);
}

void GameIntro::_select_gender(const std::string& gender) {
  const std::vector<std::string> ids = Player::character_ids(gender);
  // A gender without characters changes nothing, so the present cards and selection stay valid.
  if (ids.empty()) return;
  _refresh_designs(ids.front());
  if (game && game->player) game->player->select_character(ids.front());
}

void GameIntro::_select_design(int index) {
  const std::vector<std::string> ids = Player::character_ids(gender_choice);
  // The index was stored when the card was made, so it is checked against the current list before
  // use.
  if (index < 0 || index >= static_cast<int>(ids.size())) return;
  selected_design = index;
  highlight();
  if (game && game->player) game->player->select_character(ids[static_cast<std::size_t>(index)]);
}

std::string GameIntro::_selected_character_id() const {
  const std::vector<std::string> ids = Player::character_ids(gender_choice);
  if (ids.empty()) return "male_vanguard";
  return ids[static_cast<std::size_t>(std::clamp(selected_design, 0, static_cast<int>(ids.size()) - 1))];
}

// Begin ----------------------------------------------------------------------------------------------

void GameIntro::begin() {
  // The pointer is cleared at the end of this method while the nodes live on until their deletion,
  // so a second press in that time does nothing.
  if (!game) return;
  Survival& g = *game;
  Player* p = g.player;
  // 1. and 2.
  if (p) p->select_character(_selected_character_id());
  if (g.settings_menu) g.settings_menu->save_preferences();
  // 3.
  for (engine::ObjectId id : hidden_layers)
    if (auto* l = dynamic_cast<ui::CanvasLayer*>(engine::object_db::get(id))) l->show();
  hidden_layers.clear();
  // 4. to 8.
  if (p && p->camera) p->camera->make_current();
  if (tree()) tree()->set_paused(false);
  g.auto_save = true;
  if (p) {
    // Touch movement left over from before the intro is cleared, or the player could start walking
    // as soon as the pause ends.
    p->touch_move = Vec2(0.0f);
    p->touch_run = false;
    p->set_mouse_capture(true);
  }
  // 9. A new adventure's first save, or the loaded state written again.
  g.save_game(false);
  // 10. The layer goes with the intro.
  if (engine::Node* layer = parent(); layer && layer != g.tree()->root())
    layer->queue_free();
  else
    queue_free();
  game = nullptr;
}

}  // namespace game
