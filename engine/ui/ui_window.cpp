/*
 * Joins the interface to the window through an overlay pass with two callbacks: a preparing one
 * that builds the list and passes its leading tint on, and a drawing one that paints and then
 * matches SDL's text input and cursor to what the Gui asks for. The tint has to be handed over
 * first, since draw_interface reads back whether the renderer applied it.
 */
#include "engine/ui/ui_window.h"

#include <SDL2/SDL.h>

#include <initializer_list>
#include <memory>

#include "engine/render/window.h"
#include "engine/ui/gl/ui_renderer.h"
#include "engine/ui/gui.h"

namespace engine {

bool prepare_interface(GameWindow& window, SceneTree& tree, ui::UiRenderer& ui) {
  const bool covers = ui.prepare(tree, window.canvas_size());
  window.renderer().set_output_tint(ui.leading_tint());
  return covers;
}

void draw_interface(GameWindow& window, SceneTree& tree, ui::UiRenderer& ui, int fb_w, int fb_h) {
  ui.set_tint_applied(window.renderer().output_tint_applied());
  ui.draw(tree, window.canvas_size(), fb_w, fb_h);
}

std::shared_ptr<ui::UiRenderer> attach_interface(GameWindow& window, SceneTree& tree) {
  ui::Gui& gui = ui::Gui::of(tree);
  gui.clipboard_get = [] {
    std::string out;
    if (char* t = SDL_GetClipboardText()) {
      out = t;
      // SDL hands over an allocated string, which must go back through SDL_free after the copy.
      SDL_free(t);
    }
    return out;
  };
  gui.clipboard_set = [](const std::string& text) { SDL_SetClipboardText(text.c_str()); };

  auto renderer = std::make_shared<ui::UiRenderer>();
  struct State {
    bool text_input = false;
    // Starts as no known shape, so that the first drawn frame sets the cursor.
    int cursor = -1;
    SDL_Cursor* arrow = nullptr;
    SDL_Cursor* hand = nullptr;
    SDL_Cursor* ibeam = nullptr;
    ~State() {
      for (SDL_Cursor* c : {arrow, hand, ibeam})
        if (c) SDL_FreeCursor(c);
    }
  };
  auto state = std::make_shared<State>();
  state->arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  state->hand = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
  state->ibeam = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM);

  // The callbacks hold window and tree by reference, so both must outlive the pass; renderer and
  // state are shared, and the cursors are freed with the last copy of state.
  window.add_overlay_pass(
      [&window, &tree, renderer, state](int fb_w, int fb_h) {
        ui::Gui& g = ui::Gui::of(tree);
        draw_interface(window, tree, *renderer, fb_w, fb_h);
        const bool want_text = g.wants_text_input();
        if (want_text != state->text_input) {
          want_text ? SDL_StartTextInput() : SDL_StopTextInput();
          state->text_input = want_text;
        }
        const int shape = static_cast<int>(g.cursor_shape());
        if (shape != state->cursor) {
          SDL_Cursor* c = state->arrow;
          if (g.cursor_shape() == ui::CursorShape::PointingHand) c = state->hand;
          if (g.cursor_shape() == ui::CursorShape::IBeam) c = state->ibeam;
          if (c) SDL_SetCursor(c);
          state->cursor = shape;
        }
      },
      [&window, &tree, renderer] { return prepare_interface(window, tree, *renderer); });
  return renderer;
}

}  // namespace engine
