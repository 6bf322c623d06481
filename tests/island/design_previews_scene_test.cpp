// The design previews headless: the model preview of a camp level in its own world,
// leaving the live camp alone, and the design thumbnails, built at once on desktop and
// one per frame for cards on screen in the touch layout.
#include <gtest/gtest.h>

#include "engine/render/camera3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/ui.h"
#include "island/camp_gate.h"
#include "island/camp_model_preview.h"
#include "island/home_thumbnail.h"
#include "island/island_survival.h"
#include "tests/core/survival_fixture.h"

using namespace survival_test;
using engine::Vec3;
using game::CampModelPreview;
using game::HomeThumbnail;
namespace ui = engine::ui;

namespace {

class Previews : public SurvivalScene {
protected:
  // Adds a fresh layer on each call, so the previews of earlier cases stay in the tree while later
  // ones are checked. front() needs at least one design, which the test asserts before it calls
  // this.
  CampModelPreview* preview(int level) {
    auto* layer = game()->add<ui::CanvasLayer>("PreviewLayer", 120);
    auto* picture = layer->add<ui::TextureRect>("Picture");
    auto* p = picture->add<CampModelPreview>();
    p->setup(*game(), game()->island->camp_designs.front(), level);
    picture->texture = p->texture();
    return p;
  }
  // Walks the whole subtree, with n itself included. The dynamic_cast also counts nodes of types
  // derived from T.
  template <class T>
  static int count(const engine::Node& n) {
    int k = dynamic_cast<const T*>(&n) ? 1 : 0;
    for (const auto& c : n.children()) k += count<T>(*c);
    return k;
  }
};

TEST_F(Previews, ModelPreviewDrawsTheLevelInItsOwnWorld) {
  start({"--test-mode"});
  ASSERT_FALSE(game()->island->camp_designs.empty());
  const std::size_t live = game()->island->buildings.size();
  // The piece counts add up over the stages: 5 at level 1, 5 + 2 = 7 at level 2 and 7 + 1 + 5 = 13
  // at level 3. Only level 3 has gates, and its camera takes in 32 units instead of 18.
  struct Case {
    int level;
    std::size_t pieces;
    int gates;
    float size;
  };
  // Stage 0: a shelter of five; 1: campfire and well; 2: a farm and a second shelter.
  for (const Case& c : {Case{0, 0, 0, 18}, Case{1, 5, 0, 18}, Case{2, 7, 0, 18}, Case{3, 13, 2, 32}}) {
    CampModelPreview* p = preview(c.level);
    EXPECT_EQ(p->size(), glm::ivec2(920, 320));
    EXPECT_EQ(p->update_mode, engine::SubViewport::UpdateMode::Once) << "drawn once";
    ASSERT_NE(p->pieces, nullptr);
    EXPECT_EQ(p->pieces->children().size(), c.pieces) << c.level;
    EXPECT_EQ(count<game::CampGate>(*p), c.gates) << c.level;
    ASSERT_NE(p->view, nullptr);
    EXPECT_EQ(p->view->size, c.size);
    EXPECT_EQ(engine::Camera3D::current_in(p->world()), p->view) << "its own world's camera";
    EXPECT_NE(p->world(), game()->world_3d());
    ASSERT_NE(p->ground, nullptr);
    EXPECT_EQ(p->ground->position(), Vec3(0, -0.16f, 0));
    // With no stage built, the scenery may be missing or merely empty, so both are accepted.
    if (c.level == 0) {
      EXPECT_TRUE(p->scenery == nullptr || p->scenery->children().empty()) << "only the slab";
    } else {
      ASSERT_NE(p->scenery, nullptr);
      EXPECT_EQ(p->scenery->position(), Vec3(0.0f)) << "moved to the origin with the pieces";
    }
  }
  EXPECT_EQ(game()->island->buildings.size(), live) << "the live camp is untouched";
  EXPECT_EQ(game()->island->camp_level(), 0);
}

TEST_F(Previews, ThumbnailsBuildAtOnceOnDesktopAndOnePerFrameOnScreenInTouch) {
  start({"--test-mode"});
  auto* layer = game()->add<ui::CanvasLayer>("CardLayer", 120);
  auto* card = layer->add<ui::Button>("Card", "Design");
  auto* t = card->add<HomeThumbnail>();
  t->setup(*game(), game()->island->camp_designs.front());
  // No tick has run since setup(), so the pieces must have been built inside that call.
  EXPECT_TRUE(t->built());
  EXPECT_EQ(card->icon, t->texture());
  EXPECT_EQ(t->size(), glm::ivec2(240, 130));
  ASSERT_NE(t->view, nullptr);
  EXPECT_EQ(t->view->size, 7.0f);
  EXPECT_EQ(t->pieces->children().size(), 5u) << "the first shelter";

  // Touch: 12 cards, 6 of them on the 648 px screen.
  start({"--test-mode", "--mobile-preview"});
  // Cards are 100 px high and start every 110 px from y = 10. Card 5 covers 560 to 660 and is cut
  // by the lower edge at 648, yet counts as on screen. Card 6 starts at 670 and does not.
  ui::Gui::of(*tree_).set_canvas_size({1152, 648});
  auto* list = game()->add<ui::CanvasLayer>("CardList", 120);
  std::vector<HomeThumbnail*> thumbs;
  for (int i = 0; i < 12; ++i) {
    auto* c = list->add<ui::Button>("Card" + std::to_string(i), "Design");
    c->set_position({100.0f, 10.0f + 110.0f * float(i)});
    c->set_size({200.0f, 100.0f});
    auto* th = c->add<HomeThumbnail>();
    th->setup(*game(), game()->island->camp_designs.front());
    EXPECT_FALSE(th->built()) << "put off";
    thumbs.push_back(th);
  }
  const auto built = [&] {
    int n = 0;
    for (HomeThumbnail* th : thumbs) n += th->built() ? 1 : 0;
    return n;
  };
  // Frames 7 and 8 go past the six visible cards, to show that the count stays at 6 while the rest
  // are off screen.
  for (int frame = 1; frame <= 8; ++frame) {
    ticks(1);
    EXPECT_EQ(built(), std::min(frame, 6)) << "frame " << frame;
  }
  // Scrolled into view, the others follow, still one a frame.
  for (int i = 0; i < 12; ++i)
    static_cast<ui::Control*>(list->child(i))->set_position({100.0f, 10.0f + 110.0f * float(i - 6)});
  // The shift by six rows puts cards 6 to 11 at y = 10 to 560 and moves the first six above the
  // screen. All six newcomers are visible at once, but a single tick builds just one.
  ticks(1);
  EXPECT_EQ(built(), 7);
}

}  // namespace
