#pragma once
// The intro: the first screen of every ordinary start, on the overlay layer at
// order 200. It pauses the whole scene tree (it keeps running itself), turns the
// automatic saves off, hides the other overlay layers below it, plays a 36-second
// tutorial clip in three steps over a small live 3D stage of its own (mine a gem,
// fight a weak raptor, check the goals), and then lets the player choose a
// traveler and start with "PLAY" (no save yet) or "CONTINUE", or throw the save
// away with "NEW GAME". The clip cannot be skipped.
//
// Layers above the intro (the restart and exit confirmations at 210, the update
// notice at 230) are left alone: they are meant to be seen and answered over it.
//
// The controller creates it last, only while auto-save is on, with `saved`: a save
// document exists and this start is not a fresh one after a restart.
#include <string>
#include <vector>

#include "core/survival.h"
#include "engine/ui/ui.h"

namespace engine {
class AnimationPlayer;
class Camera3D;
class SubViewport;
}  // namespace engine

namespace game {

class GameIntro : public engine::ui::Control {
  VM_NODE_CLASS(GameIntro)
public:
  static constexpr int LAYER = 200;
  static constexpr double INTRO_LENGTH = 36.0;
  static constexpr double STEP_ONE_END = 14.0, STEP_TWO_END = 28.0;
  static constexpr double STRIKE_BEAT = 1.45;
  static constexpr const char* TITLE = "VELLMORA";

  GameIntro();

  void setup(Survival& game, bool saved);
  // "PLAY" / "CONTINUE": ends the intro and starts play.
  void begin();
  // One frame of the timeline (also the per-frame process).
  void step(double delta);
  void _refresh_designs(const std::string& preferred_id = "");
  void _select_gender(const std::string& gender);
  void _select_design(int index);
  std::string _selected_character_id() const;
  // Which step (1 to 3) and how far into it (0 to 1) a moment of the clip is.
  static int step_at(double elapsed, double* t = nullptr);
  // The clip frame's size for a screen: twice as wide as high.
  static engine::Vec2 clip_size(engine::Vec2 screen);
  // A design card's width for a screen width and a number of cards.
  static float card_width(float screen_width, int cards);
  bool choice_shown() const;

  Survival* game = nullptr;
  bool saved = false;
  double elapsed = 0.0;
  std::vector<engine::ObjectId> hidden_layers;
  std::string gender_choice = "Male";
  int selected_design = 0;
  int clip_last_attack = -1;

  engine::ui::Label* heading = nullptr;
  engine::ui::Label* caption = nullptr;
  engine::ui::TextureRect* clip_frame = nullptr;
  engine::ui::Control* spacer = nullptr;
  engine::ui::Label* detail = nullptr;
  engine::ui::Label* status = nullptr;
  engine::ui::ProgressBar* progress = nullptr;
  engine::ui::VBoxContainer* choice = nullptr;
  engine::ui::Button* male_button = nullptr;
  engine::ui::Button* female_button = nullptr;
  engine::ui::HBoxContainer* cards = nullptr;
  std::vector<engine::ui::Button*> design_cards;
  engine::ui::Label* notice = nullptr;  // the refused save's line, above the buttons
  engine::ui::Button* start_button = nullptr;     // "PLAY" or "CONTINUE"
  engine::ui::Button* new_game_button = nullptr;  // only with a save

  // The clip's stage (game_intro_clip.cpp).
  engine::SubViewport* clip = nullptr;
  engine::Node3D* stage = nullptr;
  engine::Camera3D* clip_camera = nullptr;
  engine::Node3D* actor = nullptr;  // "TutorialTraveler"
  engine::AnimationPlayer* actor_animator = nullptr;
  engine::Node3D* vein = nullptr;     // "TutorialGoldVein"
  engine::Node3D* raptor = nullptr;   // "TutorialLowLevelRaptor"
  engine::Node3D* pickaxe = nullptr;  // "TutorialPickaxe"
  engine::Node3D* sword = nullptr;    // "TutorialSword"

protected:
  GameIntro(const GameIntro&) = default;
  void _process(double delta) override { step(delta); }

private:
  void hide_layers();
  void build_screen();
  void build_choice();
  void build_clip();
  void pose_clip(int step, double t);
  void end_clip();
  void layout(engine::Vec2 screen);
  void highlight();
  bool clip_ended_ = false;
  float clip_height_ = 0.0f;
};

}  // namespace game
