// The optional camp design download against a loopback server: taken only when
// valid, in time and within its limits; every other outcome changes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "island/camp_catalog.h"
#include "island/island_survival.h"
#include "tests/core/survival_fixture.h"
#include "tests/support/http_test_server.h"

namespace {

using engine::Json;
using testing_support::ScriptedReply;

// Builds a body with the fields a design needs, three stage prices among them. It gives no layout,
// so the accepted download also shows that a design may leave it out.
std::string catalogue(std::initializer_list<const char*> ids) {
  Json designs = Json::array();
  for (const char* id : ids)
    designs.push_back({{"id", id}, {"name", std::string("Design ") + id}, {"costs", {5, 6, 7}}, {"color", "#335577"}});
  return engine::write_json(Json{{"designs", designs}});
}

class CampDownload : public survival_test::SurvivalScene {
protected:
  // The server must be listening and the address overridden before the game starts, because
  // starting the game is what sends the request.
  void SetUp() override {
    SurvivalScene::SetUp();
    ASSERT_TRUE(server.start());
    os_.set_env_override("VELLMORA_CAMP_DESIGNS_URL", server.url("/camp_designs.json"));
  }
  game::IslandSurvival* island() { return game()->island; }
  // Starts the game with saving on (so the download is sent) and waits for its end.
  void start_and_wait(ScriptedReply reply, int camp_level_on_arrival = 0) {
    server.reply("GET", "/camp_designs.json", std::move(reply));
    start();
    ASSERT_NE(island()->design_request, nullptr);
    // Set after the request went out and before the first tick handles the reply, so a non-zero
    // level plays a camp that was built while the download was under way.
    island()->camp_level_ = camp_level_on_arrival;
    message_at_start = game()->message;
    // Ticks let the game process the reply, and the real 1 ms sleep gives the server's thread time
    // to answer. The bound of 5000 rounds, at least five seconds, turns a reply that never
    // completes into a failure instead of a hang.
    for (int i = 0; i < 5000 && island()->design_request; ++i) {
      ticks(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(island()->design_request, nullptr);  // released after its completion
  }
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const Json& d : island()->camp_designs) out.push_back(game::camp_catalog::id(d));
    return out;
  }
  testing_support::HttpTestServer server;
  std::string message_at_start;
};

TEST_F(CampDownload, AValidCatalogueReplacesTheGameDataOnesBeforeTheFirstBuild) {
  start_and_wait(ScriptedReply::ok(catalogue({"sun", "tide"})));
  EXPECT_EQ(ids(), (std::vector<std::string>{"sun", "tide"}));
  // The selection must move along with the list; otherwise it would still name a design that was
  // just replaced.
  EXPECT_EQ(game::camp_catalog::id(island()->selected_design), "sun");
  const auto got = server.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "GET");
  EXPECT_EQ(got[0].path, "/camp_designs.json");
  EXPECT_EQ(got[0].header("Authorization"), "");
}

TEST_F(CampDownload, EveryOtherOutcomeKeepsTheGameDataListAndSaysNothing) {
  const std::vector<Json> game_data = game::camp_catalog::load();
  std::string oversized = catalogue({"big"});
  // The padding goes in before the closing brace, so the body stays valid JSON. It is as long as
  // the whole limit by itself, so the body as a whole is over it.
  oversized.insert(oversized.size() - 1, ",\"pad\":\"" + std::string(game::IslandSurvival::DESIGNS_BODY_LIMIT, 'x') + "\"");
  // The oversized, 503 and already-built cases carry a catalogue that would otherwise be taken, so
  // each of them tests a single reason for refusal.
  struct Case {
    const char* what;
    ScriptedReply reply;
    int camp_level;
  } cases[] = {
      {"oversized body", ScriptedReply::ok(oversized), 0},
      {"redirect refused", ScriptedReply::redirect(server.url("/elsewhere.json")), 0},
      {"invalid design", ScriptedReply::ok(R"({"designs": [{"id": "x", "name": "X", "costs": [1, 2]}]})"), 0},
      {"not JSON", ScriptedReply::ok("<html>"), 0},
      {"another status", ScriptedReply::with(503, catalogue({"sun"})), 0},
      {"camp already built", ScriptedReply::ok(catalogue({"sun"})), 1},
  };
  // The redirect leads to a valid catalogue, so following it would show in the design list. The
  // server's record runs over all the cases, which lets one loop at the end check the path.
  server.reply("GET", "/elsewhere.json", ScriptedReply::ok(catalogue({"moved"})));
  for (Case& c : cases) {
    start_and_wait(c.reply, c.camp_level);
    EXPECT_EQ(island()->camp_designs, game_data) << c.what;
    EXPECT_EQ(island()->selected_design, game_data.front()) << c.what;
    EXPECT_EQ(game()->message, message_at_start) << c.what;
  }
  for (const auto& r : server.received()) EXPECT_NE(r.path, "/elsewhere.json");
}

TEST_F(CampDownload, NoRequestWithoutSavingAndNoneOutsideTheLoopbackInTests) {
  start({"--test-mode"});
  EXPECT_EQ(island()->design_request, nullptr);
  // The override counts only when it names the loopback and the build is a debug one. The three
  // checks break the first condition, then the second, and then meet both.
  os_.set_env_override("VELLMORA_CAMP_DESIGNS_URL", "https://designs.example/camp_designs.json");
  EXPECT_EQ(game::IslandSurvival::designs_url(), "https://www.vellmora.example/camp_designs.json");
  os_.set_debug_build(false);
  os_.set_env_override("VELLMORA_CAMP_DESIGNS_URL", server.url("/camp_designs.json"));
  EXPECT_EQ(game::IslandSurvival::designs_url(), "https://www.vellmora.example/camp_designs.json");
  os_.set_debug_build(true);
  EXPECT_EQ(game::IslandSurvival::designs_url(), server.url("/camp_designs.json"));
}

}  // namespace
