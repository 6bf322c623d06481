#pragma once
// The account panel of the offline game and its client of the account service:
// register or sign in, keep a cloud copy of the save document (check, upload,
// restore with a local backup) and take a ticket to join the online world.
//
// The settings menu creates it as a child and opens it; the panel lies on its
// own overlay layer at order 45, above the settings menu. It does not take part
// in the menu lock. The sign-in is held in memory only, so every new main scene
// begins signed out.
#include <functional>
#include <map>
#include <string>

#include "core/survival.h"
#include "engine/io/json.h"
#include "engine/net/http_client.h"
#include "engine/ui/ui.h"

namespace engine::net {
class HttpRequest;
}

namespace game {

// What comes back for one request.
struct AccountReply {
  bool transfer_ok = false;
  long status = 0;
  std::string body;
};

class CloudAccount : public engine::Node {
  VM_NODE_CLASS(CloudAccount)
public:
  static constexpr int LAYER = 45;
  static constexpr double TIMEOUT_SECONDS = 20.0;
  static constexpr const char* UPLOAD_PATH = "user://cloud_upload.json";
  static constexpr const char* BACKUP_PATH = "user://before_cloud_restore.json";
  static constexpr const char* RESTORE_PATH = "user://cloud_restore.json";
  // The reply limit: the largest save document and room for its wrapping.
  static std::size_t reply_limit();

  CloudAccount();

  void setup(Survival& owner_game);
  void open();
  void close_account();
  void account_action(const std::string& action);
  // Sends one request; false when nothing was sent.
  bool request_api(const std::string& action, const std::string& path, engine::net::HttpMethod method,
                   const engine::Json& data);
  void completed(const AccountReply& reply);

  // The account service's base URL: the build setting, or in debug builds
  // VELLMORA_API_URL when it is set, with one trailing "/" removed.
  static std::string endpoint_setting();
  // Whether requests may go to this endpoint (https; in debug builds also http to
  // this machine with an explicit port).
  static bool endpoint_allowed(const std::string& endpoint);

  std::string token;
  int revision = -1;
  std::string pending;
  std::string endpoint;

  Survival* game = nullptr;
  engine::ui::CanvasLayer* layer = nullptr;
  engine::ui::ColorRect* shade = nullptr;
  engine::ui::PanelContainer* panel = nullptr;
  engine::ui::LineEdit* display_name_field = nullptr;
  engine::ui::LineEdit* email_field = nullptr;
  engine::ui::LineEdit* password_field = nullptr;
  engine::ui::Label* feedback = nullptr;
  std::map<std::string, engine::ui::Button*> buttons;  // by their texts

  bool panel_shown() const { return panel && panel->is_visible(); }
  const std::string& feedback_text() const;


protected:
  CloudAccount(const CloudAccount&) = default;
  void _unhandled_input(engine::InputEvent& event) override;

private:
  engine::net::HttpRequest* http_ = nullptr;
  void build_panel();
  void say(const std::string& text);
  void upload();
  void restore(const engine::Json& reply);
};

}  // namespace game
