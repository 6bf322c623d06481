/*
 * Answers the account API: handle turns exceptions into error replies, route picks a method from
 * path and verb, and that method checks the caller, validates the body, calls the store and writes
 * a JSON reply. Players identify themselves with a bearer token, game servers with the server key.
 * Tokens and tickets go to the store as digests, while the plain text is returned once to the
 * client. A ticket links the two sides: a signed-in player obtains it, a game server exchanges it
 * for the player's state, and later saves that state back by player id.
 */
#include "accounts/service.h"

#include <chrono>
#include <cmath>

#include "engine/io/document_limits.h"
#include "engine/io/json.h"

namespace accounts {

namespace {

using engine::Json;

constexpr const char* kBadBody = "Request body must be a JSON object.";
constexpr const char* kSignedOut = "Your session has ended. Sign in again.";
constexpr const char* kBadKey = "Game server key is missing or wrong.";
constexpr const char* kBadRevision = "Revision must be a whole number.";
constexpr const char* kWrongCredentials = "Email or password is incorrect.";
constexpr const char* kTooManyAttempts = "Too many sign-in attempts. Try again in a few minutes.";
constexpr const char* kUnavailable = "Account service unavailable. Try again later.";

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Reply fail(int status, const std::string& message) { return {status, engine::write_json(Json{{"error", message}})}; }
Reply ok(const Json& body, int status = 200) { return {status, engine::write_json(body)}; }

// Code points, not bytes (the parser has already refused invalid UTF-8).
std::size_t utf8_length(std::string_view s) {
  std::size_t n = 0;
  // Counts the bytes that are not continuation bytes (10xxxxxx). "é" is C3 A9: C3 counts, A9 does
  // not, so the length is 1.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string trim(std::string_view s) {
  // ASCII white space only; a Unicode space such as U+00A0 is kept and counts as a character.
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Lower case, trimmed; empty when it is not an address.
std::string normalise_email(const Json* v) {
  // A missing field, a value that is not text and a malformed address all come back as empty, so
  // callers have one case to test.
  if (!v || !v->is_string()) return {};
  std::string e = trim(v->get_ref<const std::string&>());
  for (char& c : e) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  auto at = e.find('@');
  // Exactly one @ with something on both sides: "a@b" passes, while "@b", "a@" and "a@b@c" do not.
  if (e.size() > 254 || at == std::string::npos || at == 0 || at + 1 == e.size() || e.find('@', at + 1) != std::string::npos)
    return {};
  for (unsigned char c : e) {
    // Refuses spaces and control characters left inside after trimming. The unsigned type matters:
    // bytes of non-ASCII letters are 0x80 and up, and would compare as negative in a signed char.
    if (c <= ' ' || c == 0x7f) return {};
  }
  return e;
}

// The pointer refers into body, so it is valid only while that object lives and is not changed.
// Null means the key is absent.
const Json* field(const Json& body, const char* key) {
  auto it = body.find(key);
  return it == body.end() ? nullptr : &*it;
}

const std::string* text_field(const Json& body, const char* key) {
  const Json* v = field(body, key);
  return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

// A whole number from 0 up (16 and 16.0 alike).
std::optional<std::int64_t> revision_field(const Json& body) {
  const Json* v = field(body, "revision");
  if (!v || !v->is_number()) return std::nullopt;
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    // Up to 2^53 a double holds whole numbers exactly, so the three branches share this limit and
    // 16 and 16.0 are treated alike at both ends of the range.
    if (u > (std::uint64_t{1} << 53)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v->is_number_integer()) {
    auto i = v->get<std::int64_t>();
    if (i < 0 || i > (std::int64_t{1} << 53)) return std::nullopt;
    return i;
  }
  double d = v->get<double>();
  // The range is tested before the cast because converting a double that does not fit an int64 is
  // undefined. 16.5 fails the floor test, since floor gives 16.
  if (!std::isfinite(d) || d < 0 || d > 9007199254740992.0 || std::floor(d) != d) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

std::optional<Json> object_body(const Request& r) {
  auto parsed = engine::parse_json(r.body);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(*parsed);
}

// An empty string passes, so callers check the length as well.
bool is_lower_hex(std::string_view s) {
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Routes matched on the path alone; the method picks the handler.
enum class Route { None, Accounts, Session, GameTicket, Progress, Consume, Player };

// Writes *id only for Route::Player; for other routes the caller's value stays as it was.
Route route_of(const std::string& path, std::int64_t* id) {
  if (path == "/v1/accounts") return Route::Accounts;
  if (path == "/v1/session") return Route::Session;
  if (path == "/v1/game_ticket") return Route::GameTicket;
  if (path == "/v1/progress") return Route::Progress;
  if (path == "/internal/game/consume") return Route::Consume;
  constexpr std::string_view players = "/internal/game/players/";
  if (path.starts_with(players)) {
    std::string_view digits = std::string_view(path).substr(players.size());
    // Eighteen digits reach at most 999999999999999999, which is below the int64 limit of about
    // 9.22e18, so the loop needs no overflow check. Allowing more digits would require one.
    if (digits.empty() || digits.size() > 18) return Route::None;
    std::int64_t v = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return Route::None;
      v = v * 10 + (c - '0');
    }
    if (id) *id = v;
    return Route::Player;
  }
  return Route::None;
}

}  // namespace

AccountService::AccountService(Store& store, ServiceSettings settings, const ServerKey& key, Log& log)
    : store_(store), settings_(std::move(settings)), key_(key), log_(log) {}

// Gives the logger a path with no client-chosen text in it: unknown paths become "-" and player
// ids become ":id". The default case can return the path itself because it has matched a fixed
// route exactly.
std::string AccountService::pattern_of(const std::string& path) {
  std::int64_t id = 0;
  switch (route_of(path, &id)) {
    case Route::None: return "-";
    case Route::Player: return "/internal/game/players/:id";
    default: return path;
  }
}

Reply AccountService::handle(const Request& request) {
  try {
    return route(request);
  } catch (const StoreError& e) {
    // The detail goes to the log only; the client gets a fixed text. A store failure is answered
    // with 503, other exceptions with 500.
    log_.error(std::string("Store failure: ") + e.what());
    return fail(503, kUnavailable);
  } catch (const std::exception& e) {
    log_.error(std::string("Request failed: ") + e.what());
    return fail(500, kUnavailable);
  }
}

// An unknown path gives 404. A known path with an unsupported method breaks out of the switch to
// the 405 at the end, so a new route needs its break.
Reply AccountService::route(const Request& r) {
  std::int64_t id = 0;
  Route route = route_of(r.path, &id);
  const std::string& m = r.method;
  switch (route) {
    case Route::None: return fail(404, "Not found.");
    case Route::Accounts:
      if (m == "POST") return register_account(r);
      break;
    case Route::Session:
      if (m == "POST") return sign_in(r);
      if (m == "DELETE") return sign_out(r);
      break;
    case Route::GameTicket:
      if (m == "POST") return game_ticket(r);
      break;
    case Route::Progress:
      if (m == "GET") return get_progress(r);
      if (m == "PUT") return put_progress(r);
      break;
    case Route::Consume:
      // The key is checked before the body is parsed, so a caller without it gets 401 whatever it
      // sent.
      if (m == "POST") return key_.matches(r.server_key) ? consume(r) : fail(401, kBadKey);
      break;
    case Route::Player:
      if (m == "PUT") return key_.matches(r.server_key) ? save_player(r, id) : fail(401, kBadKey);
      break;
  }
  return fail(405, "Method not allowed.");
}

std::string AccountService::issue_token(std::int64_t account) {
  std::string token = new_secret();
  std::int64_t now = now_ms();
  // The digest is stored before the token is returned. If the store throws, the caller receives no
  // token.
  store_.add_token(secret_digest(token), account, now + kTokenLifetimeMs, now);
  return token;
}

std::optional<std::int64_t> AccountService::bearer_account(const Request& r) {
  constexpr std::string_view prefix = "Bearer ";
  // The scheme is matched exactly, case included. The header may be at most 7 + 128 = 135 bytes,
  // which leaves ample room for the 64 digits of a token and bounds what gets hashed.
  if (!r.authorization.starts_with(prefix) || r.authorization.size() > prefix.size() + 128) return std::nullopt;
  std::string token = trim(std::string_view(r.authorization).substr(prefix.size()));
  if (token.empty()) return std::nullopt;
  return store_.token_account(secret_digest(token), now_ms());
}

// The cheap checks come first, so the 64 MiB password hash is computed only for a request that is
// otherwise acceptable.
Reply AccountService::register_account(const Request& r) {
  auto body = object_body(r);
  if (!body) return fail(400, kBadBody);
  std::string email = normalise_email(field(*body, "email"));
  if (email.empty()) return fail(400, "Enter a valid email address.");
  const std::string* name_in = text_field(*body, "display_name");
  // The name is trimmed before it is counted, so one made of spaces has length 0 and is refused.
  // The password is used exactly as sent, spaces included.
  std::string name = name_in ? trim(*name_in) : std::string();
  std::size_t name_chars = utf8_length(name);
  if (name_chars < 1 || name_chars > kMaxDisplayNameChars) return fail(400, "Display name must be 1 to 32 characters.");
  const std::string* password = text_field(*body, "password");
  if (!password || utf8_length(*password) < kMinPasswordChars)
    return fail(400, "Password must be at least 12 characters.");
  const std::string* confirmation = text_field(*body, "password_confirmation");
  if (!confirmation || *confirmation != *password) return fail(400, "Passwords do not match.");
  std::string hash = hash_password(*password);
  if (hash.empty()) return fail(503, kUnavailable);
  // There is no lookup beforehand: an empty result from the insert is what signals a taken email.
  auto id = store_.create_account(email, hash, name, now_ms());
  if (!id) return fail(409, "An account with this email already exists.");
  log_.info("Account " + std::to_string(*id) + " registered.");
  return ok(Json{{"token", issue_token(*id)}}, 201);
}

Reply AccountService::sign_in(const Request& r) {
  auto body = object_body(r);
  if (!body) return fail(400, kBadBody);
  const std::string* password = text_field(*body, "password");
  std::string email = normalise_email(field(*body, "email"));
  // Malformed input gets the same reply as a wrong password, but returns before the failure
  // counters are touched.
  if (!password || email.empty()) return fail(401, kWrongCredentials);
  std::int64_t now = now_ms();
  std::string by_email = "email:" + email;
  std::string by_address = "address:" + r.address;
  // Tested before the lookup and the hash, so a blocked attempt costs no hashing and is not
  // recorded as a further failure.
  if (store_.signin_blocked({by_email, by_address}, now)) return fail(429, kTooManyAttempts);
  auto account = store_.find_by_email(email);
  if (!account || !verify_password(account->password_hash, *password)) {
    // A failure counts twice, under the email and under the address, each with its own limit. The
    // first catches many addresses trying one account, the second one address trying many
    // accounts.
    store_.record_signin_failure(by_email, kEmailFailureLimit, kFailureWindowMs, kSignInBlockMs, now);
    store_.record_signin_failure(by_address, kAddressFailureLimit, kFailureWindowMs, kSignInBlockMs, now);
    return fail(401, kWrongCredentials);
  }
  // Only the email's counter is cleared. Signing in to one account does not wipe the failures its
  // address has collected against others.
  store_.clear_signin_failures(by_email);
  return ok(Json{{"token", issue_token(account->id)}});
}

Reply AccountService::sign_out(const Request& r) {
  constexpr std::string_view prefix = "Bearer ";
  if (!bearer_account(r)) return fail(401, kSignedOut);
  // bearer_account has already confirmed the prefix, so substr stays in range. The token must be
  // trimmed here as it is there, or the digest would name a different row.
  store_.delete_token(secret_digest(trim(std::string_view(r.authorization).substr(prefix.size()))));
  return ok(Json::object());
}

Reply AccountService::game_ticket(const Request& r) {
  auto account = bearer_account(r);
  if (!account) return fail(401, kSignedOut);
  std::string ticket = new_secret();
  std::int64_t now = now_ms();
  // The lifetime is widened to 64 bits and turned into milliseconds: 60 seconds gives now + 60000.
  store_.add_ticket(secret_digest(ticket), *account, now + std::int64_t{settings_.ticket_seconds} * 1000, now);
  return ok(Json{{"host", settings_.game_host}, {"port", settings_.game_port}, {"ticket", ticket}});
}

Reply AccountService::get_progress(const Request& r) {
  auto account = bearer_account(r);
  if (!account) return fail(401, kSignedOut);
  auto p = store_.progress(*account);
  // Joined by hand so the stored document need not be parsed. Revision 3 with {"a":1} gives
  // {"revision":3,"progress":{"a":1}}; without a document the "progress" key is left out.
  std::string body = "{\"revision\":" + std::to_string(p.revision);
  // The stored text is the service's own compact JSON; it is sent as stored.
  if (p.document) body += ",\"progress\":" + *p.document;
  body += "}";
  return {200, std::move(body)};
}

Reply AccountService::put_progress(const Request& r) {
  auto account = bearer_account(r);
  if (!account) return fail(401, kSignedOut);
  auto body = object_body(r);
  if (!body) return fail(400, kBadBody);
  auto revision = revision_field(*body);
  if (!revision) return fail(400, kBadRevision);
  const Json* progress = field(*body, "progress");
  if (!progress || !progress->is_object()) return fail(400, "Progress must be a JSON object.");
  std::string document = engine::write_json(*progress);
  // The limit applies to the rewritten text that will be stored, not to the body as it was sent.
  if (document.size() > engine::kSaveDocumentMaxBytes) return fail(413, "The save is too large for the cloud.");
  // The store judges the revision. An empty result becomes 409 and tells the client to look at the
  // cloud save; otherwise the reply carries the revision now stored.
  auto stored = store_.put_progress(*account, *revision, document);
  if (!stored) return fail(409, "The cloud save changed. Check cloud save first.");
  return ok(Json{{"revision", *stored}});
}

Reply AccountService::consume(const Request& r) {
  auto body = object_body(r);
  if (!body) return fail(400, kBadBody);
  const std::string* ticket = text_field(*body, "ticket");
  if (!ticket) return fail(400, "Ticket must be text.");
  constexpr const char* kBadTicket = "Ticket is unknown, used or expired.";
  // Tickets come from new_secret, so anything but 64 lower-case hex digits cannot be one and is
  // refused without asking the store. The reply is the same as for an unknown ticket.
  if (ticket->size() != 64 || !is_lower_hex(*ticket)) return fail(401, kBadTicket);
  auto player = store_.consume_ticket(secret_digest(*ticket), now_ms());
  if (!player) return fail(401, kBadTicket);
  // Stored text that does not parse to an object is replaced by {} below, so the game server
  // receives an object in either case.
  auto state = engine::parse_json(player->state);
  Json reply{{"player_id", player->id},
             {"name", player->name},
             {"revision", player->revision},
             {"state", state && state->is_object() ? *state : Json::object()}};
  return ok(reply);
}

Reply AccountService::save_player(const Request& r, std::int64_t id) {
  auto body = object_body(r);
  if (!body) return fail(400, kBadBody);
  auto revision = revision_field(*body);
  if (!revision) return fail(400, kBadRevision);
  const Json* state = field(*body, "state");
  if (!state || !state->is_object()) return fail(400, "State must be a JSON object.");
  const std::string* save_id = text_field(*body, "save_id");
  if (!save_id || save_id->size() != 32 || !is_lower_hex(*save_id))
    return fail(400, "save_id must be 32 lower-case hex digits.");
  std::string text = engine::write_json(*state);
  if (text.size() > kPlayerStateMaxBytes) return fail(413, "State is too large.");
  // An empty outcome means there is no such player. Unlike put_progress, a revision conflict is
  // not an error here: the state is applied, the conflict is logged, and the game server gets 200
  // with the new revision.
  auto outcome = store_.save_player(id, *save_id, *revision, text);
  if (!outcome) {
    // The operator needs the id to clear the game server's journal entry.
    log_.info("Save for unknown player " + std::to_string(id) + " refused.");
    return fail(404, "No account has this player id.");
  }
  if (outcome->conflict) {
    log_.info("Save conflict for player " + std::to_string(id) + ": made at revision " + std::to_string(*revision) +
              ", stored revision was " + std::to_string(outcome->stored) + "; applied as revision " +
              std::to_string(outcome->revision) + ".");
  }
  return ok(Json{{"revision", outcome->revision}});
}

}  // namespace accounts
