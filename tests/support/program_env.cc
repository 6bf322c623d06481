// Compiled into each test program with VELLMORA_TEST_LABEL and VELLMORA_TEST_USER_DIR
// set: gives the program its environment before any test runs. Values already set
// in the environment win.
#include <cstdlib>
#include <cstring>

namespace {
struct ProgramEnvironment {
  ProgramEnvironment() {
    // Tests never touch the real user folder.
    setenv("VELLMORA_USER_DIR", VELLMORA_TEST_USER_DIR, 0);
    if (std::strcmp(VELLMORA_TEST_LABEL, "render") == 0) {
      setenv("SDL_VIDEODRIVER", "offscreen", 0);
    } else {
      setenv("SDL_VIDEODRIVER", "dummy", 0);
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The game's optional camp design download stays on the loopback (a closed
    // port: refused at once) unless a test names its own server.
    setenv("VELLMORA_CAMP_DESIGNS_URL", "http://127.0.0.1:9/camp_designs.json", 0);
  }
} program_environment;
}  // namespace
