#pragma once
// The release check: asks the maker's release catalogue whether a newer release
// of the game exists for this platform, tells the player with a short notice and
// an update panel, and opens the download link or the web site in the browser.
// It never downloads or installs anything itself.
//
// The catalogue's origin and the installed version are build settings
// (services/release_settings.h); debug builds may point the catalogue request,
// and only that request, at a loopback test server through VELLMORA_RELEASE_URL.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/signal.h"
#include "engine/io/json.h"
#include "engine/ui/ui.h"

namespace engine::net {
class HttpRequest;
}

namespace game {

// One catalogue entry that may be offered.
struct ReleaseEntry {
  std::string title;
  std::string platform;
  std::string version;
  std::string download_url;
};

// The catalogue's answer as the check sees it.
struct CatalogReply {
  bool transfer_ok = false;
  long status = 0;
  std::string body;
};

class UpdateService : public engine::ui::Control {
  VM_NODE_CLASS(UpdateService)
public:
  static constexpr int LAYER = 230;
  static constexpr double CHECK_INTERVAL_SECONDS = 900.0;
  static constexpr double NOTICE_SECONDS = 12.0;
  static constexpr const char* PREFS = "user://update_preferences.cfg";
  static constexpr std::size_t CATALOG_BODY_LIMIT = 100000;
  static constexpr double CATALOG_TIMEOUT_SECONDS = 15.0;
  static constexpr int CATALOG_REDIRECTS = 2;
  static constexpr float PANEL_MAX_WIDTH = 620.0f;
  static constexpr float PANEL_MAX_HEIGHT = 550.0f;

  // The maker's web site and the two links built on it.
  static std::string website_origin();
  static std::string catalog_url();
  static std::string website_url();

  UpdateService();

  // Pure rules -------------------------------------------------------------------
  // "Windows", "Android", "macOS", "iOS", "Linux" (also for the BSDs), else the
  // system's own name.
  static std::string platform_name();
  static std::string platform_name_for(std::string_view system);
  static std::vector<std::uint32_t> version_parts(std::string_view text);
  static bool is_newer(std::string_view latest, std::string_view current);
  static bool trusted_url(std::string_view url);
  static std::optional<ReleaseEntry> select_release(const engine::Json& data, std::string_view title,
                                                    std::string_view platform);
  static std::string help_text(std::string_view platform);
  // A version as shown after the letter "v": without a leading "v" of its own.
  static std::string shown_version(std::string_view version);

  // Actions ----------------------------------------------------------------------
  void check(bool user_requested = true);
  void open_updates();
  void close_updates();
  void open_website();
  void download_update();
  void save_preferences();
  void set_automatic_checks(bool on);

  // State --------------------------------------------------------------------------
  std::string app_title;
  std::string installed_version = "0.0.0";
  std::string platform;
  std::string latest_version;
  std::string download_url;
  std::string state = "idle";
  std::string status_text;
  bool checking = false;
  bool automatic_checks = true;
  std::string dismissed_version;
  std::string notified_version;
  double elapsed = 0.0;
  double toast_time = 0.0;
  // Whether this run has a display (start-up checks only run with one); tests set it.
  std::optional<bool> display_override;

  engine::Signal<> notice_opened;
  engine::Signal<> notice_closed;
  engine::Signal<> before_download;
  engine::Signal<> state_changed;

  // Parts of the screen.
  engine::ui::ColorRect* shade = nullptr;
  engine::ui::PanelContainer* panel = nullptr;
  engine::ui::Label* version_label = nullptr;
  engine::ui::Label* status_label = nullptr;
  engine::ui::Button* check_button = nullptr;
  engine::ui::Button* download_button = nullptr;
  engine::ui::Button* website_button = nullptr;
  engine::ui::CheckButton* automatic_toggle = nullptr;
  engine::ui::Label* help_label = nullptr;
  engine::ui::Button* notice = nullptr;  // "UpdateNotice"

  bool panel_shown() const { return panel && panel->is_visible(); }
  bool notice_shown() const { return notice && notice->is_visible(); }
  // The catalogue request for this title and platform.
  std::string catalog_request_url() const;
  // Handles a catalogue reply (the HTTP completion calls it).
  void finish_check(const CatalogReply& reply);


protected:
  UpdateService(const UpdateService&) = default;
  void _enter_tree() override;
  void _process(double delta) override;
  void _unhandled_input(engine::InputEvent& event) override;

private:
  void build_screen();
  void load_preferences();
  void set_status(const std::string& new_state, const std::string& text);
  void fail_check(const std::string& text);
  void refresh_labels();
  void layout_for(engine::Vec2 screen);
  engine::Vec2 screen() const;
  bool has_display() const;
  engine::net::HttpRequest* http_ = nullptr;
  bool built_ = false;
  bool wait_for_check_ = false;
};

}  // namespace game
