/*
 * Runs the release check: check() sends the request, its completion reaches finish_check(), and
 * both report through set_status(), which stores the state, refreshes the labels and emits
 * state_changed. `checking` admits one request at a time, and `elapsed` restarts with each one.
 * latest_version and download_url keep the last usable answer and drive the version label and the
 * download button. _enter_tree() builds the screen and the request node once; after that
 * _process() does the layout, the notice countdown and the timer for automatic checks.
 */
#include "services/update_service.h"

#include <algorithm>
#include <cstdio>

#include "engine/input/input.h"
#include "engine/io/prefs.h"
#include "engine/net/http_request.h"
#include "engine/os/os.h"
#include "engine/os/project_settings.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "interface/fantasy_ui.h"
#include "services/release_settings.h"

namespace game {

namespace ui = engine::ui;
using engine::Color;
using engine::Vec2;

namespace {

constexpr const char* kDefaultFailure =
    "Could not check for updates. You can keep playing offline. Try again or visit the website.";
constexpr const char* kUnreadable = "The release catalog could not be read. Visit the website or try again later.";
const Color kShade{0.0f, 0.0f, 0.0f, 0.6f};
const Color kBackground{0.065f, 0.08f, 0.065f, 0.97f};

// Replaces the first "%s" only and is no printf: other percent signs stay as they are, and a
// pattern without "%s" comes back unchanged.
std::string format1(const char* pattern, const std::string& value) {
  std::string out(pattern);
  if (auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// True for empty text as well, so version_parts() tests for an empty part first.
bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text at `key` of an object, or nullptr.
const std::string* text_at(const engine::Json& o, const char* key) {
  // The returned pointer leads into the JSON object and holds only while that object lives
  // unchanged. A value of another type counts as missing.
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

std::string host_of(const std::string& origin) {
  const auto at = origin.find("://");
  return at == std::string::npos ? origin : origin.substr(at + 3);
}

}  // namespace

std::string UpdateService::website_origin() { return release_settings::WEBSITE_ORIGIN; }
std::string UpdateService::catalog_url() { return website_origin() + "/apps/latest.json"; }
std::string UpdateService::website_url() { return website_origin() + "/#apps-games"; }

UpdateService::UpdateService() : ui::Control("UpdateService") {}

// Pure rules ---------------------------------------------------------------------

std::string UpdateService::platform_name_for(std::string_view system) {
  // The BSDs are matched against the Linux entries of the catalogue.
  if (system == "Linux" || system == "FreeBSD" || system == "NetBSD" || system == "OpenBSD") return "Linux";
  return std::string(system);
}

std::string UpdateService::platform_name() { return platform_name_for(engine::os().platform_name()); }

// Splits a version at its dots into three or four numbers; an empty result means that the text is
// not a usable version. "v1.12.3" gives {1, 12, 3}, while "1.2", "1.2.3-beta" and "1.2.3.4.5" give
// {}.
std::vector<std::uint32_t> UpdateService::version_parts(std::string_view text) {
  if (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  std::vector<std::uint32_t> parts;
  while (true) {
    const auto dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    // Nine digits keep the sum below within 32 bits, as 999999999 is less than 4294967295. The
    // last test refuses a fifth part before it is added.
    if (part.empty() || part.size() > 9 || !all_digits(part) || parts.size() == 4) return {};
    std::uint32_t value = 0;
    for (char c : part) value = value * 10 + static_cast<std::uint32_t>(c - '0');
    parts.push_back(value);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  if (parts.size() < 3) return {};
  return parts;
}

// Compares number by number, so 1.10.0 is newer than 1.9.0, which a text comparison would get
// wrong. If either side cannot be read, the answer is false.
bool UpdateService::is_newer(std::string_view latest, std::string_view current) {
  auto a = version_parts(latest);
  auto b = version_parts(current);
  if (a.empty() || b.empty()) return false;
  a.resize(4, 0);
  b.resize(4, 0);
  for (int i = 0; i < 4; ++i)
    if (a[i] != b[i]) return a[i] > b[i];
  return false;
}

bool UpdateService::trusted_url(std::string_view url) {
  // The slash is part of the comparison: without it, a longer host name that merely starts with
  // the origin's text would match too.
  const std::string prefix = website_origin() + "/";
  if (url.size() > 2048 || url.substr(0, prefix.size()) != prefix) return false;
  // Refuses blanks, control characters (codes up to 32) and backslashes. The cast keeps bytes
  // above 127 from counting as negative and so falling under the limit.
  return std::none_of(url.begin(), url.end(),
                      [](char c) { return static_cast<unsigned char>(c) <= 32 || c == '\\'; });
}

// Returns the newest entry whose title and platform match exactly. Unusable entries are skipped
// one by one, so a broken one does not hide the rest. Of two entries with equal versions the first
// listed stays, because is_newer() is strict.
std::optional<ReleaseEntry> UpdateService::select_release(const engine::Json& data, std::string_view title,
                                                          std::string_view platform) {
  if (!data.is_object()) return std::nullopt;
  auto releases = data.find("releases");
  if (releases == data.end() || !releases->is_array()) return std::nullopt;
  std::optional<ReleaseEntry> chosen;
  for (const auto& element : *releases) {
    if (!element.is_object()) continue;
    const std::string* t = text_at(element, "title");
    const std::string* p = text_at(element, "platform");
    const std::string* v = text_at(element, "version");
    const std::string* u = text_at(element, "download_url");
    if (!t || !p || !v || !u || *t != title || *p != platform) continue;
    // Tested before the comparison, so `chosen` holds a readable version whenever is_newer() looks
    // at it.
    if (version_parts(*v).empty() || !trusted_url(*u)) continue;
    if (!chosen || is_newer(*v, chosen->version)) chosen = ReleaseEntry{*t, *p, *v, *u};
  }
  return chosen;
}

std::string UpdateService::help_text(std::string_view platform) {
  if (platform == "Windows")
    return "Download and extract the complete Windows package. Save your work, close the old app, then run the "
           "new one. Local saves stay on this device.";
  if (platform == "Android")
    return "Download the new APK and install it over this app. Android will ask you to confirm. Keep this app "
           "installed to preserve local saves.";
  return "Download the package for this device. Save your work and close this app before installing the new "
         "version.";
}

std::string UpdateService::shown_version(std::string_view version) {
  if (!version.empty() && version.front() == 'v') version.remove_prefix(1);
  return std::string(version);
}

std::string UpdateService::catalog_request_url() const {
  // The override replaces this base only; trusted_url() and the website link go on using
  // website_origin().
  const std::string base = release_settings::catalog_request_base().value_or(catalog_url());
  // Encoding keeps a blank or "&" in the title from breaking up the query.
  return base + "?title=" + engine::net::uri_encode(app_title) +
         "&platform=" + engine::net::uri_encode(platform);
}

// Screen ------------------------------------------------------------------------

void UpdateService::_enter_tree() {
  ui::Control::_enter_tree();
  // A node can enter the tree more than once. The widgets, the request node and the start-up check
  // belong to the first entry only.
  if (built_) return;
  built_ = true;
  const auto& settings = engine::project_settings();
  app_title = settings.get_string("application/config/update_title", settings.get_string("application/config/name"));
  installed_version = settings.get_string("application/config/version", "0.0.0");
  platform = platform_name();
  // Must come before build_screen(), which copies automatic_checks into the toggle.
  load_preferences();
  build_screen();
  http_ = add<engine::net::HttpRequest>("CatalogRequest");
  // Comes after build_screen(), so that the labels exist and show this first status.
  set_status("idle", "Check for the latest release.");
  set_process(true);
  set_process_unhandled_input(true);
  const bool test_mode = engine::os().has_argument("--test-mode");
  // The deferred call holds the id and not `this`, and looks the service up when it runs, so a
  // lookup that finds nothing ends quietly.
  if (automatic_checks && has_display() && !test_mode && tree())
    tree()->call_deferred([self = id()] {
      if (auto* s = dynamic_cast<UpdateService*>(engine::object_db::get(self))) s->check(false);
    });
}

bool UpdateService::has_display() const { return display_override.value_or(engine::os().has_display()); }

Vec2 UpdateService::screen() const {
  // Outside a tree there is no canvas to ask, so a fixed size stands in.
  return tree() ? ui::Gui::of(*tree()).canvas_size() : Vec2(1152.0f, 648.0f);
}

void UpdateService::build_screen() {
  set_anchors_and_offsets_preset(ui::LayoutPreset::FullRect);
  // The root covers the whole screen and would otherwise catch mouse input meant for what lies
  // beneath it.
  mouse_filter = ui::MouseFilter::Ignore;

  shade = add<ui::ColorRect>("Shade", kShade);
  shade->set_anchors_and_offsets_preset(ui::LayoutPreset::FullRect);
  shade->hide();

  panel = add<ui::PanelContainer>("UpdatePanel");
  panel->style = FantasyUi::style(kBackground, FantasyUi::GOLD);
  auto* column = panel->add<ui::VBoxContainer>("Column");
  column->separation = 10;
  auto* header = column->add<ui::HBoxContainer>("Header");
  auto* heading = FantasyUi::label(header, "SETTINGS / UPDATES", 22);
  heading->font_color = FantasyUi::GOLD;
  heading->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  auto* close = header->add<ui::Button>("Close", "Close");
  FantasyUi::decorate(*close);
  close->pressed.connect([this] { close_updates(); });

  auto* scroll = column->add<ui::ScrollContainer>("Scroll");
  scroll->size_flags_vertical = ui::SIZE_EXPAND_FILL;
  auto* body = scroll->add<ui::VBoxContainer>("Body");
  body->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  body->separation = 10;
  version_label = FantasyUi::label(body, "", 17);
  version_label->set_name("VersionLabel");
  status_label = FantasyUi::label(body, "", 16);
  status_label->set_name("StatusLabel");
  status_label->autowrap = true;
  status_label->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  auto button = [&](const char* name, const char* text, std::function<void()> fn) {
    auto* b = body->add<ui::Button>(name, text);
    FantasyUi::decorate(*b);
    b->pressed.connect(std::move(fn));
    return b;
  };
  check_button = button("CheckUpdates", "Check for updates", [this] { check(true); });
  download_button = button("DownloadUpdate", "Download update", [this] { download_update(); });
  website_button = button("VisitWebsite", "Visit website - Apps & Games", [this] { open_website(); });
  automatic_toggle = body->add<ui::CheckButton>("AutomaticChecks", "Check automatically every 15 minutes");
  FantasyUi::decorate(*automatic_toggle);
  automatic_toggle->toggle_mode = true;
  automatic_toggle->set_pressed_no_signal(automatic_checks);
  automatic_toggle->toggled.connect([this](bool on) { set_automatic_checks(on); });
  help_label = FantasyUi::label(body, help_text(platform), 15);
  help_label->autowrap = true;
  help_label->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  panel->hide();

  // A child of the root and not of the panel, so it can show while the panel is hidden.
  notice = add<ui::Button>("UpdateNotice", "");
  FantasyUi::decorate(*notice);
  notice->pressed.connect([this] { open_updates(); });
  notice->hide();
}

void UpdateService::layout_for(Vec2 s) {
  if (!panel) return;
  // Leaves 12 units free on each side: a screen 400 wide gives a panel of 376, one 1152 wide gives
  // the full 620. The inner max keeps a screen narrower than 24 from giving a negative width.
  const float width = std::min(PANEL_MAX_WIDTH, std::max(0.0f, s.x - 24.0f));
  const float height = std::min(PANEL_MAX_HEIGHT, std::max(0.0f, s.y - 24.0f));
  panel->set_size(Vec2(width, height));
  panel->set_position(Vec2((s.x - width) * 0.5f, (s.y - height) * 0.5f));
  if (notice) {
    // Measured anew each time, because the notice text changes with the version it names.
    const Vec2 n = notice->minimum_size();
    notice->set_size(n);
    notice->set_position(Vec2((s.x - n.x) * 0.5f, 18.0f));
  }
}

void UpdateService::_process(double delta) {
  // Laid out on each frame, so a resized window or a new notice text needs no handling of its own.
  layout_for(screen());
  if (toast_time > 0.0) {
    toast_time = std::max(0.0, toast_time - delta);
    // Reached only in the frame where the countdown arrives at 0; open_updates() sets the time to
    // 0 itself and hides the notice there.
    if (toast_time <= 0.0 && notice) notice->hide();
  }
  // With automatic checks off the count stands still, and it goes on from the same value when they
  // are switched on again.
  if (!automatic_checks) return;
  elapsed += delta;
  // check() sets `elapsed` back to 0 when it starts a request, so the interval runs from the start
  // of the last check, whether the player or the timer asked for it.
  if (elapsed >= CHECK_INTERVAL_SECONDS) {
    // A check in flight makes the next one wait until it has ended.
    if (checking) {
      wait_for_check_ = true;
    } else {
      check(false);
    }
  }
}

void UpdateService::_unhandled_input(engine::InputEvent& event) {
  // While the panel is closed, Escape is left to other handlers.
  if (!panel_shown() || event.handled) return;
  if (event.type == engine::InputEvent::Type::Key && event.pressed && !event.echo &&
      event.physical_key == engine::key::ESCAPE) {
    // Marked so that the same key press does not also act on something else that listens for
    // Escape.
    event.handled = true;
    close_updates();
  }
}

// Preferences ----------------------------------------------------------------------

void UpdateService::load_preferences() {
  engine::PrefFile prefs;
  prefs.load(PREFS);  // missing or unreadable: the defaults
  automatic_checks = prefs.get_value("updates", "automatic", true);
  dismissed_version = prefs.get_string("updates", "dismissed_version", "", 64);
}

void UpdateService::save_preferences() {
  // Starts from an empty PrefFile, so both values have to be set here even when only one of them
  // has changed.
  engine::PrefFile prefs;
  prefs.set_value("updates", "automatic", automatic_checks);
  prefs.set_value("updates", "dismissed_version", dismissed_version);
  if (!prefs.save(PREFS).ok()) std::fprintf(stderr, "updates: could not save %s\n", PREFS);
}

void UpdateService::set_automatic_checks(bool on) {
  automatic_checks = on;
  // The change may come from the toggle or from another caller. Setting it without a signal keeps
  // `toggled` from calling this method again.
  if (automatic_toggle) automatic_toggle->set_pressed_no_signal(on);
  save_preferences();
}

// The check ------------------------------------------------------------------------

void UpdateService::check(bool user_requested) {
  // Comes before the test for a running check, so a click during one still opens the panel.
  if (user_requested) open_updates();
  if (checking) return;
  // Set before set_status(), whose label refresh then disables the check button.
  checking = true;
  elapsed = 0.0;
  wait_for_check_ = false;
  set_status("checking", format1("Checking for the latest %s release...", platform));
  engine::net::HttpRequestOptions o;
  o.method = engine::net::HttpMethod::Get;
  o.url = catalog_request_url();
  o.headers = {{"Accept", "application/json"}, {"Cache-Control", "no-cache"}};
  o.timeout_seconds = CATALOG_TIMEOUT_SECONDS;
  o.max_body_bytes = CATALOG_BODY_LIMIT;
  o.max_redirects = CATALOG_REDIRECTS;  // https only, as every redirect the client follows
  // The request node belongs to this component: a completion after it left the
  // tree never runs.
  const auto sent = http_ ? http_->send(std::move(o), [this](const engine::net::HttpResponse& r) {
    // Reduced to these three values, so finish_check() can be driven without a network as long as
    // `checking` is true.
    finish_check(CatalogReply{r.transferred(), r.status, r.body});
  }) : 0;
  // 0 is taken as not sent, which includes having no request node. Without this call `checking`
  // would stay true and block later checks.
  if (sent == 0) fail_check(kDefaultFailure);
}

void UpdateService::finish_check(const CatalogReply& reply) {
  if (!checking) return;
  // Cleared before set_status() runs on any path below, so that the label refresh enables the
  // check button again.
  checking = false;
  if (!reply.transfer_ok || reply.status != 200) return fail_check(kDefaultFailure);
  auto parsed = engine::parse_json(reply.body);
  if (!parsed.ok() || !parsed.value->is_object()) return fail_check(kUnreadable);
  const engine::Json& data = *parsed.value;
  auto releases = data.find("releases");
  // select_release() gives nothing for a missing list too. Testing for it here tells an unreadable
  // catalogue from one without a match.
  if (releases == data.end() || !releases->is_array()) return fail_check(kUnreadable);

  auto chosen = select_release(data, app_title, platform);
  if (!chosen) {
    // The catalogue was read and has no match, so an earlier result is withdrawn. fail_check() in
    // contrast keeps it, and a download found before stays available after a failed check.
    latest_version.clear();
    download_url.clear();
    return set_status("unpublished",
                      format1("No compatible %s release is listed yet. You can check the website.", platform));
  }
  latest_version = chosen->version;
  if (is_newer(chosen->version, installed_version)) {
    download_url = chosen->download_url;
    const std::string shown = shown_version(latest_version);
    set_status("available", format1("Version %s is available. Download it when you are ready; you can keep playing.",
                                     shown));
    // The notice comes once per version and run, as notified_version is not saved. It does not
    // come for the version last dismissed, which is saved and so holds in later runs as well.
    if (!panel_shown() && latest_version != dismissed_version && latest_version != notified_version && notice) {
      notice->set_text("Update v" + shown + " available - view");
      notice->show();
      toast_time = NOTICE_SECONDS;
      notified_version = latest_version;
    }
    return;
  }
  download_url.clear();
  if (notice) notice->hide();
  toast_time = 0.0;
  // The swapped comparison tells a build ahead of the catalogue (installed 1.4.0, listed 1.3.2)
  // from an equal one.
  set_status("current", is_newer(installed_version, chosen->version)
                            ? "Your installed version is newer than the published release."
                            : "You have the latest release.");
}

void UpdateService::fail_check(const std::string& text) {
  checking = false;
  set_status("offline", text);
}

void UpdateService::set_status(const std::string& new_state, const std::string& text) {
  // The fields and labels change before the signal goes out, so listeners already see the new
  // state.
  state = new_state;
  status_text = text;
  refresh_labels();
  state_changed.emit();
}

void UpdateService::refresh_labels() {
  if (version_label) {
    // Only an empty latest_version leads to these texts, so a version found earlier stays on show
    // through a failed check.
    std::string latest = "Not checked";
    if (!latest_version.empty())
      latest = "v" + shown_version(latest_version);
    else if (state == "unpublished")
      latest = "No compatible release";
    version_label->set_text(app_title + "\nInstalled: v" + shown_version(installed_version) + " | " + platform +
                            "\nLatest: " + latest);
  }
  if (status_label) status_label->set_text(status_text);
  if (check_button) check_button->set_disabled(checking);
  if (download_button) download_button->set_disabled(download_url.empty());
}

// Panel and links ------------------------------------------------------------------

void UpdateService::open_updates() {
  // The shade is made before the panel, so this one test covers both.
  if (!panel) return;
  shade->show();
  panel->show();
  if (notice) notice->hide();
  toast_time = 0.0;
  if (tree()) tree()->input().set_mouse_mode(engine::MouseMode::Visible);
  notice_opened.emit();
}

void UpdateService::close_updates() {
  if (!panel) return;
  panel->hide();
  shade->hide();
  // Closing the panel counts as having seen the version, so its notice stays away afterwards.
  // Before a version is known there is nothing to record.
  if (!latest_version.empty()) {
    dismissed_version = latest_version;
    save_preferences();
  }
  notice_closed.emit();
}

void UpdateService::open_website() {
  if (engine::os().open_url(website_url())) return;
  // Only the text changes: `state` still describes the last check, and state_changed is not
  // emitted.
  status_text = "Could not open your browser. Please visit " + host_of(website_origin()) +
                " and choose Apps & Games.";
  refresh_labels();
}

void UpdateService::download_update() {
  // download_url is a public field, so it is tested again at the moment of use. An empty one fails
  // here too, since it lacks the prefix.
  if (!trusted_url(download_url)) return;
  // Emitted after the URL test, so listeners do not act for a click that opens nothing.
  before_download.emit();
  if (engine::os().open_url(download_url)) {
    status_text = "Download opened in your browser. Save your work, close this app, then install the new version.";
  } else {
    status_text = "Could not open your browser. Use Visit website or open " + host_of(website_origin()) +
                  " by hand and choose Apps & Games.";
  }
  refresh_labels();
}

}  // namespace game
