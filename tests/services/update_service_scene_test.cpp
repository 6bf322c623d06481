/*
 * Runs the update component against a loopback HTTP server that plays the release catalogue, in
 * most tests inside a started game and in two of them alone in a tree of its own. A test scripts a
 * reply, starts a check, and steps the tree, which moves the request on, until `checking` falls.
 * It then compares state, texts, buttons and the server's request log. The installed version is
 * set to 1.2.0 before each test, so a catalogue version counts as newer, equal or older against
 * that.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/prefs.h"
#include "engine/os/project_settings.h"
#include "services/release_update.h"
#include "tests/core/survival_fixture.h"
#include "tests/support/http_test_server.h"

using game::UpdateService;

namespace {

// One entry per version, in the given order, for the platform the tests run on. An empty list
// still gives a readable catalogue with an empty array, which must end as "unpublished" and not as
// "offline".
std::string catalog(const std::vector<std::string>& versions) {
  engine::Json releases = engine::Json::array();
  for (const auto& v : versions)
    releases.push_back({{"title", "Vellmora"}, {"platform", UpdateService::platform_name()}, {"version", v},
                        {"download_url", UpdateService::website_origin() + "/downloads/vellmora-" + v + ".tar.gz"}});
  return engine::write_json(engine::Json{{"releases", releases}});
}

testing_support::ScriptedReply ok(const std::string& body) { return {200, body}; }
testing_support::ScriptedReply status(int code, const std::string& body = "") { return {code, body}; }

class UpdateScene : public survival_test::SurvivalScene {
protected:
  void SetUp() override {
    SurvivalScene::SetUp();
    // Has to be in place before a component starts, because the expected label and the comparisons
    // with catalogue versions rest on 1.2.0.
    engine::project_settings().set("application/config/version", std::string("1.2.0"));
    ASSERT_TRUE(catalog_server.start());
    // Debug builds send the catalogue request, and only it, to a loopback server.
    os_.set_env_override("VELLMORA_RELEASE_URL", catalog_server.url("/apps/latest.json"));
  }
  void TearDown() override {
    // Undoes the version set in SetUp, so that a later test in the same process does not inherit
    // it.
    engine::project_settings().reset();
    SurvivalScene::TearDown();
  }
  // Test mode suppresses the start-up check, so the requests a test counts are its own. Calling
  // this again within a test restarts the game, and the caller must go on with the new pointer.
  game::ReleaseUpdate* start_updates() {
    start({"--test-mode"});
    auto* u = game()->release_updates;
    EXPECT_NE(u, nullptr);
    return u;
  }
  // The catalogue's next answers.
  void serve(testing_support::ScriptedReply reply) { catalog_server.reply("GET", "/apps/latest.json", reply); }
  // Steps the tree until the check in flight has ended (real time: a real request).
  void wait_for_check(game::UpdateService* u, engine::SceneTree* tree = nullptr) {
    // A test that puts the component in its own tree has to pass that tree; stepping the fixture's
    // tree would not advance its request.
    engine::SceneTree* t = tree ? tree : tree_.get();
    // At most 5000 rounds of one tick and 1 ms, so a lost reply fails after some seconds instead
    // of hanging. That is about 83 s of game time at 60 ticks a second, well below the 15 minutes
    // between automatic checks.
    for (int i = 0; i < 5000 && u->checking; ++i) {
      t->step_ticks(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(u->checking);
  }
  void check(game::UpdateService* u, testing_support::ScriptedReply reply, bool user = false) {
    serve(std::move(reply));
    u->check(user);
    wait_for_check(u);
  }
  // Counts the server's whole log, so the number adds up over a test and is not per check.
  std::size_t requests() const { return catalog_server.received().size(); }
  // Steps the tree (which moves the request on) until the server has seen `n` requests.
  bool wait_for_requests(std::size_t n, engine::SceneTree* tree = nullptr) {
    engine::SceneTree* t = tree ? tree : tree_.get();
    for (int i = 0; i < 5000 && requests() < n; ++i) {
      t->step_ticks(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A timeout is returned, not reported, so callers wrap the call in ASSERT or EXPECT. True
    // means only that the request arrived; the check may still be in flight, which is why
    // wait_for_check follows where the result matters.
    return requests() >= n;
  }

  testing_support::HttpTestServer catalog_server;
};

}  // namespace

TEST_F(UpdateScene, StartsIdleOnItsLayerAndMakesNoCheckInTestMode) {
  auto* u = start_updates();
  // A start-up check would begin at the end of the first frame, so five ticks are enough for it to
  // show up in the state.
  ticks(5);
  EXPECT_EQ(u->state, "idle");
  EXPECT_EQ(u->status_text, "Check for the latest release.");
  EXPECT_EQ(requests(), 0u);
  EXPECT_EQ(u->version_label->text(), "Vellmora\nInstalled: v1.2.0 | " + UpdateService::platform_name() +
                                          "\nLatest: Not checked");
  EXPECT_TRUE(u->download_button->is_disabled());
}

TEST_F(UpdateScene, EachReplyGivesItsStateAndText) {
  const std::string p = UpdateService::platform_name();
  struct Row {
    const char* name;
    testing_support::ScriptedReply reply;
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
      {"304", status(304), "offline", offline, "Latest: Not checked"},
      {"500", status(500, catalog({"9.0.0"})), "offline", offline, "Latest: Not checked"},
      {"past the body limit", ok(std::string(100001, ' ')), "offline", offline, "Latest: Not checked"},
      {"not json", ok("<html>"), "offline",
       "The release catalog could not be read. Visit the website or try again later.", "Latest: Not checked"},
      {"no releases", ok("{\"releases\": 3}"), "offline",
       "The release catalog could not be read. Visit the website or try again later.", "Latest: Not checked"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto* u = start_updates();
    serve(r.reply);
    u->check(false);
    // Read before any tick, so check() itself must set the state, the text and the disabled
    // button.
    EXPECT_EQ(u->state, "checking");
    EXPECT_EQ(u->status_text, "Checking for the latest " + p + " release...");
    EXPECT_TRUE(u->check_button->is_disabled());
    wait_for_check(u);
    EXPECT_EQ(u->state, r.state);
    EXPECT_EQ(u->status_text, r.text);
    EXPECT_FALSE(u->checking);
    EXPECT_FALSE(u->check_button->is_disabled());
    // The std::string makes this a comparison of text; two const char pointers would be compared
    // by address.
    EXPECT_EQ(u->download_button->is_disabled(), std::string(r.state) != "available");
    const std::string label = u->version_label->text();
    // The label has several lines and only the last one names the published version, so the text
    // after the final newline is taken.
    EXPECT_EQ(label.substr(label.rfind('\n') + 1), r.latest_line);
  }
}

TEST_F(UpdateScene, AFailedCheckKeepsThePreviousLatestVersion) {
  auto* u = start_updates();
  check(u, ok(catalog({"1.3.0"})));
  // Only the state may change here. The version and link from the first reply stay, so the label
  // goes on naming v1.3.0.
  check(u, status(500));
  EXPECT_EQ(u->state, "offline");
  EXPECT_EQ(u->latest_version, "1.3.0");
  EXPECT_EQ(u->download_url, UpdateService::website_origin() + "/downloads/vellmora-1.3.0.tar.gz");
  const std::string label = u->version_label->text();
  EXPECT_EQ(label.substr(label.rfind('\n') + 1), "Latest: v1.3.0");
}

TEST_F(UpdateScene, TheRequestNamesTitleAndPlatform) {
  auto* u = start_updates();
  // The space and the ampersand have to arrive as %20 and %26. A bare ampersand would end the
  // title and start another query parameter.
  u->app_title = "Vellmora & Co";
  // The real catalogue address, without the debug override.
  os_.set_env_override("VELLMORA_RELEASE_URL", std::nullopt);
  EXPECT_EQ(u->catalog_request_url(), UpdateService::catalog_url() + "?title=Vellmora%20%26%20Co&platform=" +
                                          UpdateService::platform_name());
  // Put back before the check, so that the request goes to the loopback server again.
  os_.set_env_override("VELLMORA_RELEASE_URL", catalog_server.url("/apps/latest.json"));
  testing_support::ScriptedReply held = ok(catalog({}));
  // Holding the reply keeps the first check in flight while the second check() is called. Without
  // it the first might already be over and a second request would be legitimate.
  held.hold = true;
  serve(held);
  u->check(false);
  // One check at a time.
  u->check(false);
  ASSERT_TRUE(wait_for_requests(1));
  catalog_server.release("GET", "/apps/latest.json");
  wait_for_check(u);
  const auto got = catalog_server.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].query, "title=Vellmora%20%26%20Co&platform=" + UpdateService::platform_name());
  EXPECT_EQ(got[0].header("Accept"), "application/json");
  EXPECT_EQ(got[0].header("Cache-Control"), "no-cache");
}

TEST_F(UpdateScene, TheNoticeShowsOncePerVersionAndNeverForTheDismissedOne) {
  auto* u = start_updates();
  check(u, ok(catalog({"1.3.0"})));
  ASSERT_TRUE(u->notice_shown());
  EXPECT_EQ(u->notice->name(), "UpdateNotice");
  EXPECT_EQ(u->notice->text(), "Update v1.3.0 available - view");
  // 722 ticks: 12 s at 60 ticks a second, plus two to pass the boundary.
  ticks(12 * 60 + 2);  // 12 s
  EXPECT_FALSE(u->notice_shown());
  // The same version again: no second notice.
  check(u, ok(catalog({"1.3.0"})));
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
  // The dismissal has to be stored outside the component, as this is a new instance after a
  // restart.
  EXPECT_EQ(u->dismissed_version, "1.3.0");
  check(u, ok(catalog({"1.3.0"})));
  EXPECT_FALSE(u->notice_shown());
  check(u, ok(catalog({"1.3.1"})));
  EXPECT_TRUE(u->notice_shown());
  EXPECT_EQ(u->notice->text(), "Update v1.3.1 available - view");
}

TEST_F(UpdateScene, NoNoticeWhileThePanelIsOpen) {
  auto* u = start_updates();
  // The last argument marks the check as asked for by the player, which opens the panel, so the
  // result is already in view there.
  check(u, ok(catalog({"1.3.0"})), true);
  EXPECT_TRUE(u->panel_shown());
  EXPECT_EQ(u->state, "available");
  EXPECT_FALSE(u->notice_shown());
}

TEST_F(UpdateScene, AutomaticChecksEveryFifteenMinutesAndTheToggle) {
  // The component alone in a tree, so 30 minutes of frames stay cheap.
  engine::SceneTree tree;
  // The tree owns the node, so this plain pointer is valid as long as `tree` is. add_child returns
  // the base type, hence the cast.
  auto* u = static_cast<game::ReleaseUpdate*>(tree.root()->add_child(std::make_unique<game::ReleaseUpdate>()));
  testing_support::ScriptedReply held = ok(catalog({"1.2.0"}));
  held.hold = true;
  serve(held);
  // 900 s at 60 ticks a second is 54000 ticks. Two short of that nothing may start; three more
  // bring the total to 54001 and the check must be running.
  tree.step_ticks(900 * 60 - 2);
  EXPECT_FALSE(u->checking);
  tree.step_ticks(3);
  EXPECT_TRUE(u->checking);
  ASSERT_TRUE(wait_for_requests(1, &tree));
  // A check in flight makes the next one wait.
  tree.step_ticks(900 * 60 + 5);
  EXPECT_EQ(requests(), 1u);
  // Scripted before the held reply is released, so the second request finds an answer that is not
  // held.
  serve(ok(catalog({"1.2.0"})));
  catalog_server.release("GET", "/apps/latest.json");
  wait_for_check(u, &tree);
  // The interval ran out while the first check was in flight, so the waiting check starts within
  // two ticks and not after another 15 minutes.
  tree.step_ticks(2);
  ASSERT_TRUE(wait_for_requests(2, &tree));
  wait_for_check(u, &tree);

  // Off: nothing by itself, the button still checks; the toggle is kept.
  u->automatic_toggle->set_pressed(false);
  EXPECT_FALSE(u->automatic_checks);
  // One minute beyond a full interval, so a timer still running would have sent a third request.
  tree.step_ticks(901 * 60);
  EXPECT_EQ(requests(), 2u);
  u->check_button->pressed.emit();
  EXPECT_TRUE(wait_for_requests(3, &tree));
  wait_for_check(u, &tree);
  engine::PrefFile prefs;
  ASSERT_TRUE(prefs.load(path("update_preferences.cfg")).ok());
  // The fallback passed here is true, so false can only come from the saved file.
  EXPECT_FALSE(prefs.get_value("updates", "automatic", true));
}

TEST_F(UpdateScene, AStartWithADisplayChecksAtTheEndOfTheFrameUnlessInTestMode) {
  serve(ok(catalog({"1.2.0"})));
  // A display injected: a start without --test-mode checks once, not asked by the player.
  os_.set_user_arguments({});
  engine::SceneTree tree;
  auto u = std::make_unique<game::ReleaseUpdate>();
  // Set before the node joins the tree, because the start-up check is decided within its first
  // tick.
  u->display_override = true;
  auto* node = static_cast<game::ReleaseUpdate*>(tree.root()->add_child(std::move(u)));
  tree.step_ticks(1);
  EXPECT_TRUE(node->checking);
  EXPECT_FALSE(node->panel_shown());
  wait_for_check(node, &tree);
  EXPECT_EQ(requests(), 1u);

  os_.set_user_arguments({"--test-mode"});
  auto v = std::make_unique<game::ReleaseUpdate>();
  v->display_override = true;
  auto* second = static_cast<game::ReleaseUpdate*>(tree.root()->add_child(std::move(v)));
  tree.step_ticks(2);
  EXPECT_FALSE(second->checking);
  // Without a display, no start-up check either.
  os_.set_user_arguments({});
  auto w = std::make_unique<game::ReleaseUpdate>();
  w->display_override = false;
  auto* third = static_cast<game::ReleaseUpdate*>(tree.root()->add_child(std::move(w)));
  tree.step_ticks(2);
  EXPECT_FALSE(third->checking);
  // The first node is still in the tree, so a total of one covers all three components.
  EXPECT_EQ(requests(), 1u);
}

TEST_F(UpdateScene, DownloadSavesFirstAndOpensOnlyTrustedLinks) {
  auto* u = start_updates();
  std::vector<std::string> opened;
  // Records the links in place of opening a browser; returning true reports success. The lambda
  // refers to `opened`, so it must not be called after that vector is gone.
  os_.set_url_opener([&opened](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  int saves = 0;
  u->before_download.connect([&saves] { ++saves; });
  u->download_update();  // nothing known yet
  EXPECT_TRUE(opened.empty());
  check(u, ok(catalog({"1.3.0"})));
  u->download_update();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], u->download_url);
  // One save after two calls: the first call had no link and must not announce a download either.
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(u->status_text,
            "Download opened in your browser. Save your work, close this app, then install the new version.");
  EXPECT_EQ(u->state, "available");

  // Written straight into the field, past the filtering of the catalogue, to show that the link is
  // judged again at the moment of opening.
  u->download_url = "https://other.example/evil";
  u->download_update();
  EXPECT_EQ(opened.size(), 1u);

  os_.set_url_opener([](const std::string&) { return false; });
  u->open_website();
  // rfind with position 0 matches only at the start, so this tests the prefix and leaves the rest
  // of the message open.
  EXPECT_EQ(u->status_text.rfind("Could not open your browser.", 0), 0u);
}
