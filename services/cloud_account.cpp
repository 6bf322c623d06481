/*
 * Builds the account panel and turns its buttons into requests to the account service. A press
 * runs account_action, which sends through request_api; the reply comes back to completed, which
 * picks its branch by the action name held in `pending`. That string also serves as the lock that
 * keeps a second action out while a request is open. `token` marks the signed-in state, and
 * `revision` is -1 until the cloud copy has been checked, which upload requires. setup must run
 * before the panel or an action is used, since it creates the fields and the request node they
 * rely on.
 */
#include "services/cloud_account.h"

#include <cstdio>

#include "engine/input/input.h"
#include "engine/io/document_limits.h"
#include "engine/io/files.h"
#include "engine/net/http_request.h"
#include "engine/os/os.h"
#include "engine/scene/scene_tree.h"
#include "interface/fantasy_ui.h"
#include "services/account_endpoint.h"

namespace game {

namespace ui = engine::ui;
using engine::Json;
using engine::Vec2;

namespace {

const engine::Color kShade{0.02f, 0.03f, 0.02f, 0.94f};
const engine::Color kBackground{0.065f, 0.08f, 0.065f, 0.97f};
constexpr const char* kUnavailable = "Account service unavailable. Local play still works.";

// A reply value shown as text: a text as it is, a list one element a line,
// anything else as its JSON.
std::string as_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  // Nested lists flatten through the recursion: ["a", ["b", "c"]] gives three lines, a, b and c.
  if (value.is_array()) {
    std::string out;
    for (const Json& e : value) {
      if (!out.empty()) out += "\n";
      out += as_text(e);
    }
    return out;
  }
  return engine::write_json(value);
}

// The reply's revision, or `fallback` when it is absent or not a whole number.
int revision_of(const Json& reply, int fallback) {
  // Check and restore pass 0 as the fallback, while upload passes the number it already holds, so
  // an upload reply without a revision keeps the current one. The upper bound still fits a 32-bit
  // int.
  return engine::read_int(reply, "revision", fallback, 0, 2000000000);
}

}  // namespace

std::size_t CloudAccount::reply_limit() { return engine::kSaveDocumentMaxBytes + engine::kSaveEnvelopeBytes; }

CloudAccount::CloudAccount() : engine::Node("CloudAccount") {}

// The build setting and its debug override, and the https rule, are one pair of
// functions shared with the dedicated server (services/account_endpoint.h).
std::string CloudAccount::endpoint_setting() { return game_account_endpoint(); }

bool CloudAccount::endpoint_allowed(const std::string& url) {
  return account_endpoint_allowed(url, engine::os().is_debug_build());
}

void CloudAccount::setup(Survival& owner_game) {
  // Set before build_panel, which reads `game` to choose how the panel is styled.
  game = &owner_game;
  endpoint = endpoint_setting();
  http_ = add<engine::net::HttpRequest>("AccountRequest");
  build_panel();
  set_process_unhandled_input(true);
}

void CloudAccount::build_panel() {
  layer = add<ui::CanvasLayer>("AccountLayer", LAYER);
  auto* root = layer->add<ui::Control>("AccountScreen");
  root->set_anchors_and_offsets_preset(ui::LayoutPreset::FullRect);
  // Only the shade and the panel are hidden on closing; this full-screen root stays visible, so it
  // must not take the mouse from what lies beneath.
  root->mouse_filter = ui::MouseFilter::Ignore;
  shade = root->add<ui::ColorRect>("Shade", kShade);
  shade->set_anchors_and_offsets_preset(ui::LayoutPreset::FullRect);

  // With a presentation the panel comes from the game's own styling; without one a plain container
  // is made here and styled below. Either way it gets the same node name afterwards.
  panel = game && game->presentation ? game->presentation->panel(root, Vec2(0.0f, 0.0f), Vec2(720.0f, 0.0f))
                                     : root->add<ui::PanelContainer>("Panel");
  panel->set_name("AccountPanel");
  if (!game || !game->presentation) panel->style = FantasyUi::style(kBackground, FantasyUi::GOLD);
  auto* column = panel->add<ui::VBoxContainer>("Column");
  column->separation = 10;
  auto* heading = FantasyUi::label(column, "VELLMORA ACCOUNT", 24);
  heading->font_color = FantasyUi::GOLD;
  FantasyUi::label(column, "Sign in to back up your offline adventure.", 16);

  auto field = [&](const char* name, const char* placeholder) {
    auto* f = column->add<ui::LineEdit>(name);
    f->placeholder_text = placeholder;
    f->set_custom_minimum_size(Vec2(0.0f, 40.0f));
    return f;
  };
  display_name_field = field("DisplayName", "Display name (for registration)");
  display_name_field->max_length = 32;
  email_field = field("Email", "Email");
  password_field = field("Password", "Password (at least 12 characters)");
  password_field->secret = true;

  // Each action string is at once the button's node name, its caption, its key in `buttons` and
  // the value account_action and completed compare against. Changing a caption here without
  // changing those comparisons leaves the button without its effect.
  auto row = [&](const char* name, std::initializer_list<const char*> actions) {
    auto* r = column->add<ui::HBoxContainer>(name);
    r->separation = 8;
    for (const char* action : actions) {
      auto* b = r->add<ui::Button>(action, action);
      FantasyUi::decorate(*b);
      b->font_size = 16;
      b->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
      // The action is copied into the handler as a std::string, so a later press does not depend
      // on the loop variable.
      b->pressed.connect([this, a = std::string(action)] { account_action(a); });
      buttons[action] = b;
    }
  };
  row("SessionRow", {"Register", "Sign in", "Sign out"});
  row("SaveRow", {"Check cloud save", "Upload save", "Restore cloud save", "Join online"});

  auto* note = FantasyUi::label(
      column,
      "Restore replaces your current progress; a local backup is kept.\nCloud saves are for offline play, not "
      "multiplayer.",
      14);
  note->autowrap = true;
  feedback = FantasyUi::label(column, "Not signed in.", 16);
  feedback->set_name("Feedback");
  feedback->autowrap = true;
  feedback->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  auto* back = column->add<ui::Button>("BackToSettings", "BACK TO SETTINGS");
  FantasyUi::decorate(*back);
  back->pressed.connect([this] { close_account(); });
  buttons["BACK TO SETTINGS"] = back;

  // Starts closed; open shows both again.
  shade->hide();
  panel->hide();
}

const std::string& CloudAccount::feedback_text() const {
  // A static empty string gives the returned reference something lasting to point at before the
  // panel is built.
  static const std::string none;
  return feedback ? feedback->text() : none;
}

void CloudAccount::say(const std::string& text) {
  if (feedback) feedback->set_text(text);
}

void CloudAccount::open() {
  if (!panel) return;
  shade->show();
  panel->show();
  if (tree()) tree()->input().set_mouse_mode(engine::MouseMode::Visible);
}

// Closing does not cancel an open request: `pending` stays set and the reply is still processed.
// The password can be wiped at once because the request body was already built from it.
void CloudAccount::close_account() {
  if (!panel) return;
  panel->hide();
  shade->hide();
  if (password_field) password_field->set_text("");
}

// Escape or F10 closes the panel, on the first press only, not on key repeat. The event is marked
// handled so that other handlers testing that flag, as this one does, leave the same press alone.
void CloudAccount::_unhandled_input(engine::InputEvent& event) {
  if (!panel_shown() || event.handled) return;
  if (event.type != engine::InputEvent::Type::Key || !event.pressed || event.echo) return;
  if (event.physical_key != engine::key::ESCAPE && event.physical_key != engine::key::F10) return;
  event.handled = true;
  close_account();
}

// Actions -----------------------------------------------------------------------------

void CloudAccount::account_action(const std::string& action) {
  // One request at a time: presses are dropped until completed, or a failed send, empties
  // `pending`.
  if (!pending.empty()) return;
  if (action == "Register" || action == "Sign in") {
    Json data{{"email", email_field->text()}, {"password", password_field->text()}};
    if (action == "Register") {
      data["display_name"] = display_name_field->text();
      // The form has a single password field, so its text is sent as the confirmation too.
      data["password_confirmation"] = password_field->text();
    }
    request_api(action, action == "Register" ? "/v1/accounts" : "/v1/session", engine::net::HttpMethod::Post, data);
    return;
  }
  // Registering and signing in returned above because they need no token; everything from here on
  // does.
  if (token.empty()) return say("Sign in first.");
  if (action == "Join online") {
    // Level 9 is turned away here without a request, level 10 goes on to ask for a ticket.
    if (!game || game->player_level() < 10)
      return say("Online expeditions unlock at player level 10. Current online mode is a separate test region.");
    request_api(action, "/v1/game_ticket", engine::net::HttpMethod::Post, Json());
  } else if (action == "Sign out") {
    request_api(action, "/v1/session", engine::net::HttpMethod::Delete, Json());
  } else if (action == "Upload save") {
    upload();
  } else if (action == "Check cloud save" || action == "Restore cloud save") {
    request_api(action, "/v1/progress", engine::net::HttpMethod::Get, Json());
  }
}

// Writes the current game to a file of its own, reads it back and sends it as a JSON object
// together with the revision last seen. That revision comes from a check, a restore or an earlier
// upload; while it is -1 nothing is saved or sent.
void CloudAccount::upload() {
  if (revision < 0) return say("Check cloud save before uploading.");
  if (!game || !game->save_game(false, UPLOAD_PATH)) return;  // the message line says why
  auto text = engine::read_file(UPLOAD_PATH, engine::kSaveDocumentMaxBytes + 1);
  if (!text) return say("Could not read the save for upload. Nothing was sent.");
  if (text->size() > engine::kSaveDocumentMaxBytes) return say("This save is too large for the cloud copy.");
  auto document = engine::parse_json(*text);
  // Parsed rather than sent as text, so the save is nested in the request body as an object, and a
  // damaged file stops here.
  if (!document || !document->is_object()) return say("Could not read the save for upload. Nothing was sent.");
  request_api("Upload save", "/v1/progress", engine::net::HttpMethod::Put,
              Json{{"revision", revision}, {"progress", std::move(*document)}});
}

bool CloudAccount::request_api(const std::string& action, const std::string& path, engine::net::HttpMethod method,
                               const Json& data) {
  // Tested on each request, not just in setup, because `endpoint` is a public field that can
  // change in between.
  if (!endpoint_allowed(endpoint)) {
    say("Account service requires HTTPS.");
    return false;
  }
  // Set before sending, since completed reads it to know which action the reply belongs to.
  pending = action;
  say("Connecting...");
  engine::net::HttpRequestOptions o;
  o.method = method;
  o.url = endpoint + path;
  o.headers = {{"Content-Type", "application/json"}};
  if (!token.empty()) o.headers.push_back({"Authorization", "Bearer " + token});
  // Null data means no body at all, as for the ticket, sign-out and progress-fetching requests.
  if (!data.is_null()) o.body = engine::write_json(data);
  o.timeout_seconds = TIMEOUT_SECONDS;
  o.max_body_bytes = reply_limit();
  // Redirects are not followed, so the password and the bearer token go only to the endpoint
  // tested above. A 3xx status then counts as a failure in completed.
  o.max_redirects = 0;
  // The request node is this panel's: a reply after the panel left the tree never runs.
  const auto sent = http_ ? http_->send(std::move(o), [this](const engine::net::HttpResponse& r) {
    completed(AccountReply{r.transferred(), r.status, r.body});
  }) : 0;
  // Zero stands for "not sent", also when there is no request node. No reply will come, so the
  // lock is released here.
  if (sent == 0) {
    pending.clear();
    say("Unable to connect. Your local progress is safe.");
    return false;
  }
  return true;
}

void CloudAccount::completed(const AccountReply& result) {
  // Copied and cleared first, so every return below leaves the panel ready for the next action.
  const std::string action = pending;
  pending.clear();
  // Anything but a JSON object leaves this empty object, so the lookups below need no further
  // checks. An HTML page with status 502, for example, ends in the general "unavailable" message.
  Json reply = Json::object();
  if (!result.body.empty())
    if (auto parsed = engine::parse_json(result.body); parsed && parsed->is_object()) reply = std::move(*parsed);

  if (!result.transfer_ok || result.status < 200 || result.status > 299) {
    if (result.status == 401) {
      // The service no longer accepts the token, so the player must sign in again, and the
      // revision goes with it.
      token.clear();
      revision = -1;
    } else if (result.status == 409) {
      // The held revision no longer matches the service. With 7 held, a 409 makes it -1, and the
      // next upload is refused until the cloud save is checked again.
      revision = -1;
    }
    if (auto e = reply.find("error"); e != reply.end() && !e->is_null()) return say(as_text(*e));
    if (auto e = reply.find("errors"); e != reply.end() && !e->is_null()) return say(as_text(*e));
    return say(kUnavailable);
  }

  if (action == "Register" || action == "Sign in") {
    auto t = reply.find("token");
    token = t != reply.end() && t->is_string() ? t->get<std::string>() : std::string();
    password_field->set_text("");
    // A revision from an earlier sign-in may belong to another account's save.
    revision = -1;
    say("Signed in. Check cloud save before uploading.");
  } else if (action == "Join online") {
    if (!game) return;
    if (game->auto_save) game->save_game(false);
    if (auto* t = tree()) {
      // The reply is handed to the online scene through the root's metadata, so it must be set
      // before the scene change is requested.
      t->root()->set_meta("online_connection", reply);
      t->change_scene("scenes/online");
    }
  } else if (action == "Sign out") {
    token.clear();
    revision = -1;
    say("Signed out.");
  } else if (action == "Restore cloud save") {
    restore(reply);
  } else if (action == "Upload save") {
    revision = revision_of(reply, revision);
    say("Cloud backup saved.");
  } else if (action == "Check cloud save") {
    // A reply without a revision counts as 0, which already passes upload's test for a negative
    // number; a first upload is therefore possible.
    revision = revision_of(reply, 0);
    say("Cloud save checked. You can upload or restore.");
  }
}

// Checks the document, backs up the running game, writes the cloud copy to a file and only then
// loads it. Each early return comes before `revision` is touched, so the number changes only after
// a successful load.
void CloudAccount::restore(const Json& reply) {
  Json progress = Json::object();
  if (auto p = reply.find("progress"); p != reply.end()) progress = *p;
  // A reply without progress fails here too: the empty object has no version, which reads as 0.
  if (!progress.is_object() || engine::read_int(progress, "version", 0) != 1)
    return say("No compatible cloud save found.");
  // A missing key is accepted; only one that is present with the wrong kind of value stops the
  // restore.
  for (const char* key : {"inventory", "xp", "equipment", "world", "quest_mined"})
    if (auto v = progress.find(key); v != progress.end() && !v->is_object())
      return say("Invalid cloud save; local progress kept.");
  for (const char* key : {"deposits", "gathers"})
    if (auto v = progress.find(key); v != progress.end()) {
      if (!v->is_array()) return say("Invalid cloud save; local progress kept.");
      for (const Json& e : *v)
        if (!e.is_object()) return say("Invalid cloud save; local progress kept.");
    }
  // Must come before load_game, which replaces the progress this backup preserves.
  if (!game || !game->save_game(false, BACKUP_PATH)) return say("Could not make backup; restore cancelled.");
  if (!engine::write_file_atomic(RESTORE_PATH, engine::write_json(progress)).ok())
    return say("Could not write the cloud copy. Local progress kept.");
  if (!game->load_game(RESTORE_PATH)) return say("Cloud save could not be loaded. Local progress kept.");
  // Taking over the revision lets an upload follow without another check.
  revision = revision_of(reply, 0);
  say("Cloud progress restored. Previous save backed up.");
}

}  // namespace game
