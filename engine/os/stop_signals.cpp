#include "engine/os/stop_signals.h"

#include <atomic>
#include <csignal>

namespace engine {

namespace {

std::atomic<int> g_pending{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch a lock-free flag");

void on_stop_signal(int sig) { g_pending.store(sig, std::memory_order_relaxed); }

}  // namespace

void install_stop_signal_handlers() {
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  // SA_RESETHAND: a second signal takes the default action, for a run that hangs
  // while stopping. SA_RESTART: reads and writes in progress are not cut short.
  sa.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

int take_stop_signal() {
  if (g_pending.load(std::memory_order_relaxed) == 0) return 0;
  return g_pending.exchange(0, std::memory_order_relaxed);
}

}  // namespace engine
