// The optional download of a newer camp design catalogue from the maker's web site:
// one silent request at set-up, taken only before the first camp stage is built.
#include <cstdio>

#include "engine/net/http_request.h"
#include "engine/os/os.h"
#include "island/camp_catalog.h"
#include "island/island_survival.h"
#include "services/account_endpoint.h"
#include "services/release_settings.h"

namespace game {

std::string IslandSurvival::designs_url() {
  // Debug builds (tests) may point the request at a loopback server instead.
  if (engine::os().is_debug_build())
    if (auto url = engine::os().get_env("VELLMORA_CAMP_DESIGNS_URL"); url && !url->empty()) {
      if (is_loopback_url(*url)) return *url;
      std::fprintf(stderr, "camp: VELLMORA_CAMP_DESIGNS_URL is not a loopback address; using the web site\n");
    }
  return std::string(release_settings::WEBSITE_ORIGIN) + DESIGNS_PATH;
}

void IslandSurvival::request_designs() {
  if (design_request) return;
  design_request = add<engine::net::HttpRequest>("DesignRequest");
  engine::net::HttpRequestOptions o;
  o.method = engine::net::HttpMethod::Get;
  o.url = designs_url();
  o.timeout_seconds = DESIGNS_TIMEOUT;
  o.max_body_bytes = DESIGNS_BODY_LIMIT;
  o.max_redirects = 0;
  o.log_failure = false;  // optional and silent
  const auto sent = design_request->send(std::move(o), [this](const engine::net::HttpResponse& r) { take_designs(r); });
  if (sent == 0) {
    design_request->queue_free();
    design_request = nullptr;
  }
}

void IslandSurvival::take_designs(const engine::net::HttpResponse& reply) {
  // The request is released either way.
  if (design_request) {
    design_request->queue_free();
    design_request = nullptr;
  }
  // Once the camp exists its catalogue stays until the scene is loaded again.
  if (!reply.transferred() || reply.status != 200 || camp_level_ != 0) return;
  std::vector<engine::Json> designs = camp_catalog::from_text(reply.body);
  if (designs.empty()) return;
  camp_designs = std::move(designs);
  selected_design = camp_designs.front();
  refresh_design_picker();
}

}  // namespace game
