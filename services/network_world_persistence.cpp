// The server's two files: the region file (what players took from the shared
// region) and the save journal (player saves not yet confirmed by the account
// service, written before each is sent).
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/crypto/crypto.h"
#include "engine/io/files.h"
#include "engine/net/http_client.h"
#include "engine/os/os.h"
#include "engine/physics/character_body_3d.h"
#include "services/network_world.h"

namespace game {

using engine::Json;

namespace {

bool whole_number(const Json& v, double lo, double hi) {
  if (!v.is_number()) return false;
  const double d = v.get<double>();
  return std::isfinite(d) && d == std::floor(d) && d >= lo && d <= hi;
}

bool is_hex32(const Json& v) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  if (s.size() != 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool is_account_key(const std::string& key) {
  if (key.empty() || key.size() > 18 || key[0] == '0') return false;
  for (char c : key)
    if (c < '0' || c > '9') return false;
  return true;
}

// A journal entry as the service expects it; its key goes into a request path.
bool entry_valid(const std::string& key, const Json& entry) {
  if (!is_account_key(key) || !entry.is_object()) return false;
  auto rev = entry.find("revision");
  auto state = entry.find("state");
  auto save_id = entry.find("save_id");
  return rev != entry.end() && whole_number(*rev, 0.0, 9007199254740991.0) && state != entry.end() &&
         state->is_object() && save_id != entry.end() && is_hex32(*save_id);
}

// The online state a save carries: the same fields a join reads back.
Json actor_state(const OnlineActor& a) {
  const engine::Vec3 p = a.connected && a.body ? a.body->global_position() : a.last_position;
  Json inventory = Json::object();
  for (const char* kind : OnlineActor::KINDS) {
    auto it = a.inventory.find(kind);
    inventory[kind] = it == a.inventory.end() ? 0 : it->second;
  }
  return Json{{"inventory", inventory}, {"rank", a.rank}, {"pickaxe", a.pickaxe}, {"xp", a.xp}, {"x", p.x}, {"z", p.z}};
}

Json new_entry(const OnlineActor& a) {
  return Json{{"revision", a.revision}, {"state", actor_state(a)}, {"save_id", engine::random_hex(16)}};
}

}  // namespace

// Region file ------------------------------------------------------------------------------

bool NetworkWorld::save_world_state(const std::string& path) const {
  Json ore_list = Json::array();
  for (const Ore& o : ores) ore_list.push_back(o.remaining);
  Json gather_list = Json::array();
  for (const Gather& g : gathers) gather_list.push_back(g.available);
  const Json state{{"version", 1}, {"ores", ore_list}, {"gathers", gather_list}, {"enemy_hp", enemy_hp}};
  // Any failed step (open, write, sync, rename) is a failed write; the old file stays.
  return engine::write_file_atomic(path, engine::write_json(state)).ok();
}

bool NetworkWorld::load_world_state(const std::string& path) {
  if (!engine::file_exists(path)) return false;
  auto text = engine::read_file(path, 1 << 20);
  if (!text) return false;
  auto parsed = engine::parse_json(*text);
  if (!parsed) return false;
  const Json& s = *parsed;
  if (!s.is_object()) return false;
  auto version = s.find("version");
  if (version == s.end() || !whole_number(*version, 1.0, 1.0)) return false;
  auto o = s.find("ores");
  auto g = s.find("gathers");
  if (o == s.end() || g == s.end() || !o->is_array() || !g->is_array()) return false;
  if (o->size() != ores.size() || g->size() != gathers.size()) return false;
  for (const Json& v : *o)
    if (!whole_number(v, 0.0, 16.0)) return false;
  for (const Json& v : *g)
    if (!v.is_boolean()) return false;
  auto hp = s.find("enemy_hp");
  if (hp == s.end() || !whole_number(*hp, 0.0, ENEMY_MAX_HP)) return false;
  for (std::size_t i = 0; i < ores.size(); ++i)
    ores[i].remaining = std::clamp(static_cast<int>((*o)[i].get<double>()), 0, 16);
  for (std::size_t i = 0; i < gathers.size(); ++i) gathers[i].available = (*g)[i].get<bool>();
  enemy_hp = std::clamp(static_cast<int>(hp->get<double>()), 0, ENEMY_MAX_HP);
  return true;
}

void NetworkWorld::_persist_world() {
  if (!save_world_state()) std::fprintf(stderr, "Could not save shared-region depletion state.\n");
}

// Save journal ------------------------------------------------------------------------------

bool NetworkWorld::_write_outbox() {
  if (engine::write_file_atomic(OUTBOX_PATH, engine::write_json(outbox)).ok()) return true;
  // Without its journal the server could lose a save: it stops.
  exit_with("Cannot write online save journal.");
  return false;
}

bool NetworkWorld::replay_outbox() {
  outbox = Json::object();
  if (!engine::file_exists(OUTBOX_PATH)) return true;
  auto text = engine::read_file(OUTBOX_PATH, 64 << 20);
  auto parsed = text ? engine::parse_json(*text) : engine::Result<Json>::failure(engine::IoError::ReadFailed, "");
  if (!parsed || !parsed->is_object()) {
    // Kept aside before the empty journal replaces it.
    const std::string aside = std::string(OUTBOX_PATH) + ".invalid-" +
                              std::to_string(static_cast<long long>(engine::os().unix_time()));
    engine::copy_file(OUTBOX_PATH, aside);
    std::fprintf(stderr, "The save journal does not parse; kept aside as %s\n",
                 aside.substr(aside.rfind('/') + 1).c_str());
    return true;
  }
  for (auto it = parsed->begin(); it != parsed->end(); ++it)
    if (!entry_valid(it.key(), it.value())) return false;
  auto& client = engine::net::HttpClient::shared();
  for (auto it = parsed->begin(); it != parsed->end(); ++it) {
    engine::net::HttpRequestOptions o;
    o.method = engine::net::HttpMethod::Put;
    o.url = api_url + "/internal/game/players/" + it.key();
    o.headers = {{"Content-Type", "application/json"}, {"X-Game-Server-Key", server_key}};
    o.body = engine::write_json(it.value());
    o.timeout_seconds = API_TIMEOUT_SECONDS;
    o.max_body_bytes = API_BODY_LIMIT;
    bool delivered = false;
    const auto id = client.send(std::move(o), [&delivered](const engine::net::HttpResponse& r) {
      if (!r.ok()) {
        std::fprintf(stderr, "Backend request failed: HTTP %d\n", r.transferred() ? r.status : 0);
        return;
      }
      auto reply = engine::parse_json(r.body);
      delivered = reply && reply->is_object() && !reply->empty();
    });
    if (id == 0) return false;
    client.wait(id, API_TIMEOUT_SECONDS + 1.0);
    if (!delivered) return false;
  }
  return true;
}

void NetworkWorld::_save_actor(engine::net::PeerId id) {
  OnlineActor* a = actor(id);
  // 1.
  if (!a || a->saving || !a->dirty) return;
  // 2.
  a->saving = true;
  a->dirty = false;
  // 3. and 4. An older entry still unconfirmed goes first; the new state waits.
  const std::string key = std::to_string(a->account);
  Json entry;
  if (auto it = outbox.find(key); it != outbox.end()) {
    a->dirty = true;
    entry = *it;
  } else {
    entry = new_entry(*a);
    outbox[key] = entry;
    if (!_write_outbox()) return;
  }
  // 5.
  const std::int64_t account = a->account;
  const engine::ObjectId self = this->id();
  _api("/internal/game/players/" + key, entry, engine::net::HttpMethod::Put, [self, id, account, key](const Json& r) {
    auto* w = dynamic_cast<NetworkWorld*>(engine::object_db::get(self));
    if (!w) return;
    OnlineActor* a = w->actor(id);
    if (!a || a->account != account) return;
    // 6.
    a->saving = false;
    // 7.
    if (r.empty()) {
      a->dirty = true;
      return;
    }
    // 8.
    a->revision = engine::read_int64(r, "revision", a->revision, 0, 9007199254740991);
    w->outbox.erase(key);
    if (!w->_write_outbox()) return;
    if (a->connected) return;
    if (a->dirty) return w->_save_actor(id);
    if (a->body) a->body->queue_free();
    std::erase_if(w->actors, [id](const auto& up) { return up->peer == id; });
  });
}

void NetworkWorld::drain() {
  if (draining) return;
  draining = true;
  // Nobody new: pending peers go, and a join still in its exchange is turned away.
  for (auto& [peer, since] : pending_peers)
    if (disconnect_peer) disconnect_peer(peer);
  pending_peers.clear();
  // Every dirty actor's newest state goes into the journal; the next start
  // delivers it. An entry still in flight is replaced by the newer state under a
  // new save id, so what the service may already have applied is overtaken, not lost.
  for (auto& a : actors) {
    if (!a->dirty) continue;
    outbox[std::to_string(a->account)] = new_entry(*a);
    a->dirty = false;
  }
  _write_outbox();
  _persist_world();
}

}  // namespace game
