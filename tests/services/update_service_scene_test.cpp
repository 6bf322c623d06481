#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/io/prefs.h"
#include "engine/os/project_settings.h"
#include "services/release_update.h"
#include "tests/core/survival_fixture.h"

using game::CatalogReply;
using game::UpdateService;

namespace {

std::string catalog(const std::vector<std::string>& versions) {
  engine::Json releases = engine::Json::array();
  for (const auto& v : versions)
    releases.push_back({{"title", "Vellmora"}, {"platform", UpdateService::platform_name()}, {"version", v},
                        {"download_url", UpdateService::website_origin() + "/downloads/vellmora-" + v + ".tar.gz"}});
  return engine::write_json(engine::Json{{"releases", releases}});
}

CatalogReply ok(const std::string& body) { return CatalogReply{true, 200, body}; }

class UpdateScene : public survival_test::SurvivalScene {
protected:
  void SetUp() override {
    SurvivalScene::SetUp();
    engine::project_settings().set("application/config/version", std::string("1.2.0"));
  }
  void TearDown() override {
    engine::project_settings().reset();
    SurvivalScene::TearDown();
  }
  // Starts the game with the check's requests answered by `replies`, in order.
  game::ReleaseUpdate* start_updates() {
    start({"--test-mode"});
    auto* u = game()->release_updates;
    EXPECT_NE(u, nullptr);
    u->send_request = [this](const std::string& url, std::function<void(const CatalogReply&)> done) {
      urls.push_back(url);
      pending.push_back(std::move(done));
      return true;
    };
    return u;
  }
  void answer(const CatalogReply& reply) {
    ASSERT_FALSE(pending.empty());
    auto done = pending.front();
    pending.erase(pending.begin());
    done(reply);
  }
  std::vector<std::string> urls;
  std::vector<std::function<void(const CatalogReply&)>> pending;
};

}  // namespace

TEST_F(UpdateScene, StartsIdleOnItsLayerAndMakesNoCheckInTestMode) {
  auto* u = start_updates();
  ticks(5);
  EXPECT_EQ(u->state, "idle");
  EXPECT_EQ(u->status_text, "Check for the latest release.");
  EXPECT_TRUE(urls.empty());
  EXPECT_EQ(u->version_label->text(), "Vellmora\nInstalled: v1.2.0 | " + UpdateService::platform_name() +
                                          "\nLatest: Not checked");
  EXPECT_FALSE(u->download_button->is_disabled() == false);
}

TEST_F(UpdateScene, EachReplyGivesItsStateAndText) {
  const std::string p = UpdateService::platform_name();
  struct Row {
    const char* name;
    CatalogReply reply;
    const char* state;
    std::string text;
    std::string latest_line;
  };
  const std::string offline =
      "Could not check for updates. You can keep playing offline. Try again or visit the website.";
  const std::vector<Row> rows = {
      {"newer", ok(catalog({"v1.3.0"})), "available",
       "Version 1.3.0 is available. Download it when you are ready; you can keep playing.", "Latest: v1.3.0"},
      {"older", ok(catalog({"1.1.9"})), "current", "Your installed version is newer than the published release.",
       "Latest: v1.1.9"},
      {"same", ok(catalog({"1.2.0.0"})), "current", "You have the latest release.", "Latest: v1.2.0.0"},
      {"none", ok(catalog({})), "unpublished",
       "No compatible " + p + " release is listed yet. You can check the website.", "Latest: No compatible release"},
      {"304", CatalogReply{true, 304, ""}, "offline", offline, "Latest: Not checked"},
      {"500", CatalogReply{true, 500, catalog({"9.0.0"})}, "offline", offline, "Latest: Not checked"},
      {"transfer", CatalogReply{false, 0, ""}, "offline", offline, "Latest: Not checked"},
      {"not json", ok("<html>"), "offline",
       "The release catalog could not be read. Visit the website or try again later.", "Latest: Not checked"},
      {"no releases", ok("{\"releases\": 3}"), "offline",
       "The release catalog could not be read. Visit the website or try again later.", "Latest: Not checked"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto* u = start_updates();
    u->check(false);
    EXPECT_EQ(u->state, "checking");
    EXPECT_EQ(u->status_text, "Checking for the latest " + p + " release...");
    EXPECT_TRUE(u->check_button->is_disabled());
    answer(r.reply);
    EXPECT_EQ(u->state, r.state);
    EXPECT_EQ(u->status_text, r.text);
    EXPECT_FALSE(u->checking);
    EXPECT_FALSE(u->check_button->is_disabled());
    EXPECT_EQ(u->download_button->is_disabled(), std::string(r.state) != "available");
    const std::string label = u->version_label->text();
    EXPECT_EQ(label.substr(label.rfind('\n') + 1), r.latest_line);
  }
}

TEST_F(UpdateScene, AFailedCheckKeepsThePreviousLatestVersion) {
  auto* u = start_updates();
  u->check(false);
  answer(ok(catalog({"1.3.0"})));
  u->check(false);
  answer(CatalogReply{true, 500, ""});
  EXPECT_EQ(u->state, "offline");
  EXPECT_EQ(u->latest_version, "1.3.0");
  EXPECT_EQ(u->download_url, UpdateService::website_origin() + "/downloads/vellmora-1.3.0.tar.gz");
  const std::string label = u->version_label->text();
  EXPECT_EQ(label.substr(label.rfind('\n') + 1), "Latest: v1.3.0");
}

TEST_F(UpdateScene, TheRequestNamesTitleAndPlatform) {
  auto* u = start_updates();
  u->app_title = "Vellmora & Co";
  u->check(false);
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_EQ(urls[0], UpdateService::catalog_url() + "?title=Vellmora%20%26%20Co&platform=" +
                         UpdateService::platform_name());
  // One check at a time.
  u->check(false);
  EXPECT_EQ(urls.size(), 1u);
}

TEST_F(UpdateScene, TheNoticeShowsOncePerVersionAndNeverForTheDismissedOne) {
  auto* u = start_updates();
  u->check(false);
  answer(ok(catalog({"1.3.0"})));
  ASSERT_TRUE(u->notice_shown());
  EXPECT_EQ(u->notice->name(), "UpdateNotice");
  EXPECT_EQ(u->notice->text(), "Update v1.3.0 available - view");
  ticks(12 * 60 + 2);  // 12 s
  EXPECT_FALSE(u->notice_shown());
  // The same version again: no second notice.
  u->check(false);
  answer(ok(catalog({"1.3.0"})));
  EXPECT_FALSE(u->notice_shown());

  // The notice opens the panel, which locks the controls; closing it dismisses 1.3.0.
  u->notice->pressed.emit();
  EXPECT_TRUE(u->panel_shown());
  EXPECT_TRUE(player()->controls_locked);
  press(engine::key::ESCAPE);
  ticks(1);
  EXPECT_FALSE(u->panel_shown());
  EXPECT_FALSE(player()->controls_locked);
  EXPECT_EQ(u->dismissed_version, "1.3.0");

  // After a restart 1.3.0 shows no notice; 1.3.1 shows once.
  u = start_updates();
  EXPECT_EQ(u->dismissed_version, "1.3.0");
  u->check(false);
  answer(ok(catalog({"1.3.0"})));
  EXPECT_FALSE(u->notice_shown());
  u->check(false);
  answer(ok(catalog({"1.3.1"})));
  EXPECT_TRUE(u->notice_shown());
  EXPECT_EQ(u->notice->text(), "Update v1.3.1 available - view");
}

TEST_F(UpdateScene, NoNoticeWhileThePanelIsOpen) {
  auto* u = start_updates();
  u->check(true);
  EXPECT_TRUE(u->panel_shown());
  answer(ok(catalog({"1.3.0"})));
  EXPECT_EQ(u->state, "available");
  EXPECT_FALSE(u->notice_shown());
}

TEST_F(UpdateScene, AutomaticChecksEveryFifteenMinutesAndTheToggle) {
  // The component alone in a tree, so 30 minutes of frames stay cheap.
  engine::SceneTree tree;
  auto* u = static_cast<game::ReleaseUpdate*>(tree.root()->add_child(std::make_unique<game::ReleaseUpdate>()));
  u->send_request = [this](const std::string& url, std::function<void(const CatalogReply&)> done) {
    urls.push_back(url);
    pending.push_back(std::move(done));
    return true;
  };
  tree.step_ticks(900 * 60 - 2);
  EXPECT_TRUE(urls.empty());
  tree.step_ticks(3);
  ASSERT_EQ(urls.size(), 1u);
  // A check in flight makes the next one wait.
  tree.step_ticks(900 * 60 + 5);
  EXPECT_EQ(urls.size(), 1u);
  answer(ok(catalog({"1.2.0"})));
  tree.step_ticks(2);
  EXPECT_EQ(urls.size(), 2u);
  answer(ok(catalog({"1.2.0"})));

  // Off: nothing by itself, the button still checks; the toggle is kept.
  u->automatic_toggle->set_pressed(false);
  EXPECT_FALSE(u->automatic_checks);
  tree.step_ticks(901 * 60);
  EXPECT_EQ(urls.size(), 2u);
  u->check_button->pressed.emit();
  EXPECT_EQ(urls.size(), 3u);
  engine::PrefFile prefs;
  ASSERT_TRUE(prefs.load(path("update_preferences.cfg")).ok());
  EXPECT_FALSE(prefs.get_value("updates", "automatic", true));
}

TEST_F(UpdateScene, AStartWithADisplayChecksAtTheEndOfTheFrameUnlessInTestMode) {
  // A display injected: a start without --test-mode checks once, not asked by the player.
  os_.set_user_arguments({});
  auto u = std::make_unique<game::ReleaseUpdate>();
  u->display_override = true;
  int sent = 0;
  u->send_request = [&sent](const std::string&, std::function<void(const CatalogReply&)>) {
    ++sent;
    return true;
  };
  engine::SceneTree tree;
  auto* node = static_cast<game::ReleaseUpdate*>(tree.root()->add_child(std::move(u)));
  tree.step_ticks(1);
  EXPECT_EQ(sent, 1);
  EXPECT_FALSE(node->panel_shown());

  os_.set_user_arguments({"--test-mode"});
  auto v = std::make_unique<game::ReleaseUpdate>();
  v->display_override = true;
  v->send_request = [&sent](const std::string&, std::function<void(const CatalogReply&)>) {
    ++sent;
    return true;
  };
  tree.root()->add_child(std::move(v));
  tree.step_ticks(1);
  EXPECT_EQ(sent, 1);
}

TEST_F(UpdateScene, DownloadSavesFirstAndOpensOnlyTrustedLinks) {
  auto* u = start_updates();
  std::vector<std::string> opened;
  os_.set_url_opener([&opened](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  int saves = 0;
  u->before_download.connect([&saves] { ++saves; });
  u->download_update();  // nothing known yet
  EXPECT_TRUE(opened.empty());
  u->check(false);
  answer(ok(catalog({"1.3.0"})));
  u->download_update();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], u->download_url);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(u->status_text,
            "Download opened in your browser. Save your work, close this app, then install the new version.");
  EXPECT_EQ(u->state, "available");

  u->download_url = "https://other.example/evil";
  u->download_update();
  EXPECT_EQ(opened.size(), 1u);

  os_.set_url_opener([](const std::string&) { return false; });
  u->open_website();
  EXPECT_EQ(u->status_text.rfind("Could not open your browser.", 0), 0u);
}
