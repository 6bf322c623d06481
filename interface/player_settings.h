#pragma once
// The settings and profile screen ("PLAYER SETTINGS") and the player's preference
// file. The controller creates it as `settings_menu` on the overlay layer at order
// 30. It keeps the player's name, character, mouse sensitivity, vertical
// inversion and graphics quality across starts, and gathers the service actions:
// save, load and backup of the save document, the release check, the music
// player, a rescue back to camp, restart, exit and the online account.
//
// The preference file ("user://player_settings.cfg") is read once at set-up, only
// while the game saves by itself; it is written by "APPLY & SAVE" and when the
// intro ends, never on closing the screen. A hostile file gives defaults: every
// value is converted to its kind, then clamped.
//
// The modules it reaches that this build may not hold yet (the release check, the
// music player, the shop, the island layer, the cloud account) are reached
// through the controller's handles; while one is absent its entry does nothing.
#include <map>
#include <string>
#include <string_view>

#include "core/survival.h"
#include "engine/io/prefs.h"
#include "engine/ui/ui.h"

namespace game {

class CloudAccount;
class HudIconButton;

class PlayerSettings : public engine::ui::Control, public MenuPanel {
  VM_NODE_CLASS(PlayerSettings)
public:
  static constexpr int LAYER = 30;
  static constexpr int ACCOUNT_LAYER = 45;
  static constexpr const char* PREFS = "user://player_settings.cfg";
  static constexpr int NAME_LENGTH = 24;  // code points
  static constexpr float MAX_WIDTH = 740.0f;
  static constexpr double SENSITIVITY_MIN = 0.3, SENSITIVITY_MAX = 2.5, SENSITIVITY_STEP = 0.1;
  static constexpr const char* DEFAULT_NAME = "Traveler";
  // Feedback lines.
  static constexpr const char* SAVED = "Progress saved.";
  static constexpr const char* SAVE_FAILED = "Save failed.";
  static constexpr const char* LOADED = "Progress loaded.";
  static constexpr const char* NO_SAVE = "No valid save found.";
  static constexpr const char* BACKUP_NOT_SAVED = "Backup failed: could not save.";
  static constexpr const char* BACKUP_DONE = "Backup created in the local save folder.";
  static constexpr const char* BACKUP_FAILED = "Backup failed.";
  static constexpr const char* NAME_MISSING = "Enter a player name.";
  static constexpr const char* PROFILE_SAVED = "Profile and settings saved.";
  static constexpr const char* PROFILE_FAILED = "Could not save settings.";

  PlayerSettings();

  void setup(Survival& game);
  void toggle();
  // Writes the whole file; false when the write failed.
  bool save_preferences(std::string_view path = PREFS);
  // "Low", anything else counts as "Balanced"; shadows of every directional light.
  void set_quality(const std::string& value);
  // "APPLY & SAVE".
  void apply_profile();
  // "Save progress", "Load progress", "Backup save".
  void profile_tool(std::string_view action);
  // Reads the file and applies what it holds (start-up step 3).
  void load_preferences(std::string_view path = PREFS);
  // Fills the character selectors for an identifier (the player's current one when empty).
  void _refresh_character_designs(const std::string& preferred_id = "");
  // The identifier the two selectors name.
  std::string _selected_character_id() const;
  // "Return to camp".
  void return_to_camp();

  // Value rules shared with the file reader.
  static double snap_sensitivity(double value);
  // At most NAME_LENGTH code points, never splitting a UTF-8 sequence.
  static std::string cut_name(const std::string& name);

  bool panel_open() const override;
  void close_panel() override;

  Survival* game = nullptr;
  std::string player_name = DEFAULT_NAME;
  std::string quality = "Balanced";

  engine::ui::ColorRect* shade = nullptr;
  engine::ui::PanelContainer* panel = nullptr;
  engine::ui::ScrollContainer* scroll = nullptr;
  engine::ui::Label* heading = nullptr;
  engine::ui::LineEdit* name_field = nullptr;
  engine::ui::TextureRect* portrait = nullptr;
  engine::ui::OptionButton* gender_selector = nullptr;
  engine::ui::OptionButton* design_selector = nullptr;
  engine::ui::Label* design_caption = nullptr;
  engine::ui::Label* sensitivity_label = nullptr;
  engine::ui::HSlider* sensitivity_slider = nullptr;
  engine::ui::CheckButton* invert_toggle = nullptr;
  engine::ui::OptionButton* graphics_selector = nullptr;
  engine::ui::Label* feedback = nullptr;
  std::map<std::string, engine::ui::Button*, std::less<>> tools;  // by text
  engine::ui::Button* updates_button = nullptr;                 // "Updates"
  engine::ui::Button* apply_button = nullptr;
  engine::ui::Button* account_button = nullptr;
  engine::ui::Button* return_button = nullptr;
  engine::ui::Button* close_button = nullptr;  // "CloseMenu"; modal closing makes it "X"
  HudIconButton* settings_launcher = nullptr;
  HudIconButton* view_launcher = nullptr;
  // The cloud account panel, a child of this screen on its own layer (order 45).
  CloudAccount* cloud_account = nullptr;

protected:
  PlayerSettings(const PlayerSettings&) = default;
  void _process(double delta) override;

private:
  void build_screen();
  void build_character_rows(engine::ui::Control* column);
  void build_tools(engine::ui::Control* column);
  void cycle_camera();
  void set_open(bool open);
  void select_gender(int index);
  void select_design(int index);
  void open_account();
  // "Updates (new)" while the release check holds a download link.
  void refresh_updates_label();
  std::string gender_shown_ = "Male";
};

}  // namespace game
