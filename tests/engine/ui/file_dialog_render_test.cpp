// The engine's own file dialog as the player sees it: centred at 760 x 520 over the
// game, folders on the left, the matching files on the right, Open and Cancel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/render/gl/gl_context.h"
#include "engine/render/png_write.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/file_dialog.h"
#include "engine/ui/file_picker.h"
#include "engine/ui/gl/ui_renderer.h"
#include "engine/ui/gui.h"
#include "tests/interface/ui_shots.h"

using namespace engine;
using namespace engine::ui;
namespace fs = std::filesystem;

// The context is declared before the renderer, so it is destroyed after it and GL is still there
// when the renderer goes.
TEST(FileDialogRender, TheDialogIsCentredWithBothListsAndItsButtons) {
  const int W = 1152, H = 648;
  std::string err;
  auto ctx = gl::GlContext::create({W, H}, &err);
  ASSERT_NE(ctx, nullptr) << err;
  // The process id keeps parallel runs apart; the removal below clears what an earlier process
  // with the same id may have left.
  const fs::path dir = fs::temp_directory_path() / ("vellmora-dialog-shot-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  for (const char* d : {"Albums", "Live recordings", "Podcasts"}) fs::create_directories(dir / d);
  for (const char* f : {"Harbour at dawn.mp3", "island theme.ogg", "rain loop.wav", "notes.txt", "cover.png"})
    std::ofstream(dir / f) << "x";

  SceneTree tree;
  Gui& gui = Gui::of(tree);
  gui.set_canvas_size(Vec2(W, H));
  auto* picker = tree.root()->add<FilePicker>();
  picker->backend = FilePicker::Backend::Own;
  FileDialogRequest r;
  r.title = "Choose music from your device";
  r.filters.push_back({"Audio files", {"*.mp3", "*.ogg", "*.wav"}, {}});
  r.start_folder = dir.string();
  picker->open(r);
  FileDialog* d = picker->own_dialog();
  ASSERT_TRUE(d);
  gui.layout();
  // A single press only selects the row, so the dialog is still open when it is drawn.
  if (auto* b = d->find_child_of<Button>("File:island theme.ogg")) b->press();

  UiRenderer renderer;
  const Image shot = ui_shots::draw(tree, renderer, W, H, Color(0.2f, 0.45f, 0.3f));
  write_png((ui_shots::dir() / "file_dialog.png").string(), shot);
  fs::remove_all(dir);

  // Centred on the canvas: (1152 - 760) / 2 = 196 and (648 - 520) / 2 = 64.
  EXPECT_EQ(d->rect(), Rect2(196, 64, 760, 520));
  const Color clear(0.2f, 0.45f, 0.3f);
  EXPECT_FALSE(ui_shots::near(shot.get_pixel(W / 2, H / 2), clear)) << "the panel covers the middle";
  for (const char* name : {"Folder:Albums", "File:rain loop.wav", "OkButton", "CancelButton", "Path"}) {
    Control* c = d->find_child_of<Control>(name);
    ASSERT_TRUE(c) << name;
    const Rect2 g = c->global_rect();
    const Rect2 outer = d->global_rect();
    // The far corner is pulled in by one unit, so a control flush with the dialog's edge still
    // counts as inside.
    EXPECT_TRUE(outer.has_point(g.position) && outer.has_point(g.position + g.size - Vec2(1.0f)))
        << name << " lies inside the dialog";
    EXPECT_GT(g.size.x, 20) << name;
  }
  // A file that no pattern matches gets no row at all, rather than a disabled one.
  EXPECT_FALSE(d->find_child_of<Control>("File:notes.txt"));
}
