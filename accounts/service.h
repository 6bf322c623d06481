#pragma once
// The account service's endpoints, free of any HTTP library: a request in, a
// status and a JSON reply out. Failures answer {"error": text}, a short sentence
// the game shows to the player word for word.
#include <cstdint>
#include <string>

#include "accounts/credentials.h"
#include "accounts/log.h"
#include "accounts/store.h"

namespace accounts {

struct ServiceSettings {
  std::string game_host = "127.0.0.1";
  int game_port = 7777;
  int ticket_seconds = 60;
};

struct Request {
  std::string method;
  std::string path;
  std::string body;
  std::string authorization;  // the "Authorization" header
  std::string server_key;     // the "X-Game-Server-Key" header
  std::string address;        // the peer's address, for the sign-in limit
};

struct Reply {
  int status = 200;
  std::string body;  // a JSON object
};

// Sign-in limits.
inline constexpr int kEmailFailureLimit = 5;
inline constexpr int kAddressFailureLimit = 20;
inline constexpr std::int64_t kFailureWindowMs = 15 * 60 * 1000;
inline constexpr std::int64_t kSignInBlockMs = 5 * 60 * 1000;
inline constexpr std::int64_t kTokenLifetimeMs = std::int64_t{30} * 24 * 3600 * 1000;
inline constexpr std::size_t kMinPasswordChars = 12;
inline constexpr std::size_t kMaxDisplayNameChars = 32;
// The game server reads at most 32000 bytes of a ticket exchange's reply, so a
// player's state stays well below that.
inline constexpr std::size_t kPlayerStateMaxBytes = 16 * 1024;

class AccountService {
public:
  AccountService(Store& store, ServiceSettings settings, const ServerKey& key, Log& log);
  Reply handle(const Request& request);

  // The route a path belongs to, as logged ("/internal/game/players/:id"), or "-"
  // for a path that is no route (never logged as sent: it could hold anything).
  static std::string pattern_of(const std::string& path);

private:
  Reply route(const Request& r);
  Reply register_account(const Request& r);
  Reply sign_in(const Request& r);
  Reply sign_out(const Request& r);
  Reply game_ticket(const Request& r);
  Reply get_progress(const Request& r);
  Reply put_progress(const Request& r);
  Reply consume(const Request& r);
  Reply save_player(const Request& r, std::int64_t id);
  std::optional<std::int64_t> bearer_account(const Request& r);
  std::string issue_token(std::int64_t account);

  Store& store_;
  ServiceSettings settings_;
  const ServerKey& key_;
  Log& log_;
};

}  // namespace accounts
