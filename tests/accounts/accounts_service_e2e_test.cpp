// The real vellmora-accounts process on loopback, once on a SQLite store in a
// temporary folder and once on a private PostgreSQL cluster. Each back end's
// cases share two service processes on one store (CTest runs each suite as one
// test), so the suite also shows that a second process honours what the first
// stored. Every secret a case sees is remembered, and the last case of each
// suite scans every log line the processes wrote for them.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "engine/io/document_limits.h"
#include "engine/io/json.h"
#include "tests/support/child_process.h"
#include "tests/support/local_postgres.h"
#include "tests/support/test_support.h"

namespace {

using engine::Json;
using testing_support::ChildProcess;
using testing_support::EnvChanges;
using testing_support::LocalPostgres;
using testing_support::TempDir;

// A key of 31 characters is refused at start-up, and the first 32 of this one are sent as a wrong
// key in a later case, so it must stay longer than 32.
const std::string kServerKey = "suite-key-0123456789-abcdefghijklmnop";
const std::string kPassword = "correct horse battery";
// Start of the line that a service prints once it can be reached. The text after the line's last
// colon is the port.
constexpr const char* kReady = "Account service ready on ";

// Every token, ticket, password and key the suite handled.
std::mutex secrets_mutex;
// Seeded with the fixed key and password, so the log scan looks for these even if no case adds
// anything.
std::vector<std::string> secrets = {kServerKey, kPassword};
// A case that receives a token or ticket has to pass it here, or the log scan cannot look for it.
// A failed call may add an empty string, which the scan skips.
void remember(const std::string& s) {
  std::lock_guard lock(secrets_mutex);
  secrets.push_back(s);
}

// A port of 0 means that the process did not start or that its ready line did not come in time.
// Callers assert on it and print the `err` file.
struct Service {
  std::unique_ptr<ChildProcess> process;
  int port = 0;
  std::string out, err;
};

// Starts the service; `port` 0 lets it choose.
Service start_service(const std::string& logs, const std::string& name, std::vector<std::string> args,
                      EnvChanges env = {{"GAME_SERVER_KEY", kServerKey}}) {
  Service s;
  s.out = logs + "/" + name + ".out";
  s.err = logs + "/" + name + ".err";
  // The program's path goes first, as the command to run. `args` is a copy, so the caller's list
  // does not change.
  args.insert(args.begin(), VELLMORA_ACCOUNTS_BIN);
  s.process = ChildProcess::start(args, env, s.out, s.err);
  if (!s.process) return s;
  auto line = s.process->wait_for_line(kReady, 120);  // a loaded machine starts slowly
  if (line) s.port = std::stoi(line->substr(line->rfind(':') + 1));
  return s;
}

struct Reply {
  int status = 0;  // 0: no reply
  Json body;
  // A missing key, a value that is no string or a body that is no object gives "", so a bad reply
  // fails a comparison instead of throwing.
  std::string text(const char* key) const {
    return body.is_object() && body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : "";
  }
};

// A template, so that the plain and the TLS client both fit. `raw` wins over `body`, which lets a
// case send text that is not JSON. GET and DELETE send neither, and a method not named here goes
// out as POST.
template <class Client>
Reply call(Client& client, const std::string& method, const std::string& path, const Json* body = nullptr,
           const httplib::Headers& headers = {}, const std::string* raw = nullptr) {
  std::string text = raw ? *raw : body ? engine::write_json(*body) : "";
  httplib::Result r = [&] {
    if (method == "GET") return client.Get(path.c_str(), headers);
    if (method == "DELETE") return client.Delete(path.c_str(), headers);
    if (method == "PUT") return client.Put(path.c_str(), headers, text, "application/json");
    return client.Post(path.c_str(), headers, text, "application/json");
  }();
  Reply out;
  // The result is empty when no HTTP reply came, for example after a refused connection or a
  // failed TLS handshake. Status 0 passes that on.
  if (!r) return out;
  out.status = r->status;
  // A body that does not parse leaves `out.body` null while the status is kept, so a case can
  // still check the status.
  auto parsed = engine::parse_json(r->body);
  if (parsed) out.body = *parsed;
  return out;
}

httplib::Headers bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }
httplib::Headers server_key(const std::string& key = kServerKey) { return {{"X-Game-Server-Key", key}}; }

// One service process's client.
struct Api {
  explicit Api(int port) : client("127.0.0.1", port) {
    client.set_connection_timeout(10);
    client.set_read_timeout(60);
    client.set_write_timeout(60);
  }
  // This overload sends a body even for an empty object. The one below passes none, which suits
  // GET and DELETE.
  Reply operator()(const std::string& method, const std::string& path, const Json& body,
                   const httplib::Headers& headers = {}) {
    return call(client, method, path, &body, headers);
  }
  Reply operator()(const std::string& method, const std::string& path, const httplib::Headers& headers = {}) {
    return call(client, method, path, nullptr, headers);
  }
  httplib::Client client;
};

// The confirmation repeats whatever password is given, so a case about a mismatch has to replace
// that field itself.
Json registration(const std::string& email, const std::string& name = "Ranger",
                  const std::string& password = kPassword) {
  return Json{{"email", email}, {"password", password}, {"display_name", name}, {"password_confirmation", password}};
}

std::string unique_email(const std::string& tag) {
  static std::atomic<int> n{0};
  return tag + std::to_string(::getpid()) + "-" + std::to_string(n++) + "@example.com";
}

// Registers an account; its token.
std::string register_account(Api& api, const std::string& email, const std::string& name = "Ranger") {
  // The checks here are EXPECT and not ASSERT, because the fatal kind can only be used in
  // functions that return void.
  auto r = api("POST", "/v1/accounts", registration(email, name));
  EXPECT_EQ(r.status, 201) << r.body.dump();
  remember(r.text("token"));
  return r.text("token");
}

// Each call asks for a new ticket, since consuming one uses it up. The ticket belongs to the
// account behind `token`.
std::string ticket_for(Api& api, const std::string& token) {
  auto r = api("POST", "/v1/game_ticket", Json::object(), bearer(token));
  EXPECT_EQ(r.status, 200) << r.body.dump();
  remember(r.text("ticket"));
  return r.text("ticket");
}

std::string save_id(int n) {
  // 32 hexadecimal digits and the terminating zero: 7 becomes 31 zeros followed by "7".
  char buf[33];
  std::snprintf(buf, sizeof buf, "%032x", n);
  return buf;
}

// Sends `request` as written on a new connection; everything the service sent
// back before it closed (or 10 s passed).
std::string send_raw(int port, const std::string& request) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(port));
  timeval limit{10, 0};
  // Without this limit, recv would wait for ever on a service that keeps the connection open.
  // After 10 s without data it returns -1, which ends the loop below.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string reply;
  // A failed connection or a partial send skips the reading, and the caller gets an empty reply.
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
      send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
    char buf[4096];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return reply;
}

// The values index the `suites` array in suite_for(), so a further back end needs a further slot
// there.
enum class Backend { SQLite, PostgreSQL };

// Both processes of one back end, started on first use and kept for the suite.
struct Suite {
  // Members are destroyed in reverse order, so the services go before the database and the folders
  // that they use. Keep them declared after those.
  std::unique_ptr<TempDir> logs;
  std::unique_ptr<TempDir> data;
  std::unique_ptr<LocalPostgres> postgres;
  Service a, b, short_tickets;
  std::string skip;  // why the suite cannot run here
};

Suite* suite_for(Backend backend) {
  static std::unique_ptr<Suite> suites[2];
  auto& s = suites[static_cast<int>(backend)];
  // A suite whose database did not start is kept as well, so later cases get the same reason
  // without another attempt.
  if (s) return s.get();
  s = std::make_unique<Suite>();
  s->logs = std::make_unique<TempDir>("vellmora-accounts-logs");
  std::vector<std::string> store;
  if (backend == Backend::SQLite) {
    s->data = std::make_unique<TempDir>("vellmora-accounts-data");
    store = {"--data", s->data->str()};
  } else {
    s->postgres = std::make_unique<LocalPostgres>();
    if (!s->postgres->ok()) {
      s->skip = "PostgreSQL cluster could not start: " + s->postgres->error();
      return s.get();
    }
    store = {"--database", s->postgres->url()};
  }
  // Puts the store switches in front of the given ones, which makes all three processes open the
  // same store.
  auto args = [&](std::vector<std::string> more) {
    more.insert(more.begin(), store.begin(), store.end());
    return more;
  };
  // a and b issue tickets that outlive any case on a loaded machine (a ticket
  // used a moment after it was issued must not run out); short, 1 s tickets come
  // from a third process on the same store, so the expiry case stays short.
  s->a = start_service(s->logs->str(), "a",
                       args({"--listen", "127.0.0.1:0", "--ticket-seconds", "600", "--game-server", "127.0.0.1:7788"}));
  // No --game-server here: only the first process gets port 7788, and the ticket case looks for
  // that port in the first process's reply.
  s->b = start_service(s->logs->str(), "b", args({"--listen", "127.0.0.1:0", "--ticket-seconds", "600"}));
  s->short_tickets = start_service(s->logs->str(), "short", args({"--listen", "127.0.0.1:0", "--ticket-seconds", "1"}));
  return s.get();
}

class AccountServiceTest : public ::testing::TestWithParam<Backend> {
protected:
  void SetUp() override {
    // Runs before each case, but only the two clients are new each time. The processes and their
    // store carry over, so cases have to use accounts of their own.
    suite = suite_for(GetParam());
    if (!suite->skip.empty()) {
      // With CI set to "true" a missing database fails the case, so a build server cannot pass by
      // skipping the PostgreSQL suite. Elsewhere the case is skipped.
      if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") FAIL() << suite->skip;
      GTEST_SKIP() << suite->skip;
    }
    // A service that did not start has port 0. The message then shows what it wrote to standard
    // error.
    ASSERT_GT(suite->a.port, 0) << testing_support::read_text(suite->a.err);
    ASSERT_GT(suite->b.port, 0) << testing_support::read_text(suite->b.err);
    ASSERT_GT(suite->short_tickets.port, 0) << testing_support::read_text(suite->short_tickets.err);
    a = std::make_unique<Api>(suite->a.port);
    b = std::make_unique<Api>(suite->b.port);
  }
  Suite* suite = nullptr;
  std::unique_ptr<Api> a, b;
};

TEST_P(AccountServiceTest, RegisterSignInAndSignOut) {
  std::string email = unique_email("Ranger.");
  std::string first = register_account(*a, email, "  Island Ranger  ");
  EXPECT_EQ(first.size(), 64u);

  // E-mail is case-blind: the same address in other letters is the same account.
  std::string upper = email;
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto again = (*a)("POST", "/v1/accounts", registration(upper));
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.text("error"), "An account with this email already exists.");

  // The account was made through the first process and signs in through the second, so it has to
  // come from the shared store.
  auto signed_in = (*b)("POST", "/v1/session", Json{{"email", upper}, {"password", kPassword}});
  ASSERT_EQ(signed_in.status, 200) << signed_in.body.dump();
  std::string token = signed_in.text("token");
  remember(token);
  // Signing in makes a new token beside the one from registration. The end of this case depends on
  // both existing at once.
  EXPECT_NE(token, first);

  auto wrong = (*a)("POST", "/v1/session", Json{{"email", email}, {"password", kPassword + "!"}});
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.text("error"), "Email or password is incorrect.");

  EXPECT_EQ((*a)("GET", "/v1/progress", bearer(token)).status, 200);
  EXPECT_EQ((*a)("DELETE", "/v1/session", bearer(token)).status, 200);
  // Signed out through one process, the token must be refused by both, so neither may go on
  // honouring it from memory.
  for (Api* api : {a.get(), b.get()}) {
    auto gone = (*api)("GET", "/v1/progress", bearer(token));
    EXPECT_EQ(gone.status, 401);
    EXPECT_FALSE(gone.text("error").empty());
  }
  // The token is already gone, so a second sign-out counts as an unauthorised call.
  EXPECT_EQ((*a)("DELETE", "/v1/session", bearer(token)).status, 401);
  // Signing out ends that token only.
  EXPECT_EQ((*b)("GET", "/v1/progress", bearer(first)).status, 200);
  // The right length but never issued, so only a lookup can refuse it.
  EXPECT_EQ((*a)("GET", "/v1/progress", bearer(std::string(64, '0'))).status, 401);
  EXPECT_EQ((*a)("GET", "/v1/progress").status, 401);

  // The trimmed display name is what the game server gets.
  auto player = (*a)("POST", "/internal/game/consume", Json{{"ticket", ticket_for(*a, first)}}, server_key());
  EXPECT_EQ(player.text("name"), "Island Ranger");
}

TEST_P(AccountServiceTest, RegistrationRefusals) {
  struct Case {
    Json body;
    int status;
    std::string error;
  };
  std::string email = unique_email("refused.");
  // Starts from a valid registration and replaces one field, so each refusal has a single cause.
  auto with = [&](const char* key, Json value) {
    Json body = registration(email);
    body[key] = std::move(value);
    return body;
  };
  // registration() also puts these eleven characters in the confirmation, so the length is the
  // only thing wrong.
  Json eleven = registration(email, "Ranger", "elevenchars");
  // The names cover both ends of the range: blanks that trim to nothing, and 33 characters against
  // a limit of 32. A password given as a number of 15 digits gets the message for a short one, as
  // it is no string.
  const Case cases[] = {
      {eleven, 400, "Password must be at least 12 characters."},
      {with("password_confirmation", kPassword + "x"), 400, "Passwords do not match."},
      {with("password_confirmation", nullptr), 400, "Passwords do not match."},
      {with("display_name", "   "), 400, "Display name must be 1 to 32 characters."},
      {with("display_name", std::string(33, 'n')), 400, "Display name must be 1 to 32 characters."},
      {with("display_name", 7), 400, "Display name must be 1 to 32 characters."},
      {with("email", "not-an-address"), 400, "Enter a valid email address."},
      {with("password", 123456789012345), 400, "Password must be at least 12 characters."},
      {Json::array({1, 2}), 400, "Request body must be a JSON object."},
  };
  for (const auto& c : cases) {
    auto r = (*a)("POST", "/v1/accounts", c.body);
    EXPECT_EQ(r.status, c.status) << c.body.dump();
    EXPECT_EQ(r.text("error"), c.error) << c.body.dump();
  }
  // Nothing above made the account; twelve characters (counted as characters,
  // not bytes) do.
  auto fine = (*a)("POST", "/v1/accounts", registration(email, "Ranger", "twelve chars"));
  EXPECT_EQ(fine.status, 201) << fine.body.dump();
  remember(fine.text("token"));
  // Eleven accented letters take 22 bytes in UTF-8, so a byte count would accept this password.
  // The name has 32 characters, the longest allowed, and is not what gets refused.
  auto accented = (*a)("POST", "/v1/accounts", registration(unique_email("accent."), std::string(32, 'e'),
                                                            "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                                                            "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"));
  EXPECT_EQ(accented.text("error"), "Password must be at least 12 characters.");
}

TEST_P(AccountServiceTest, ProgressFollowsTheRevision) {
  std::string token = register_account(*a, unique_email("progress."));
  auto first = (*a)("GET", "/v1/progress", bearer(token));
  EXPECT_EQ(first.status, 200);
  // A new account answers with revision 0 and no "progress" key at all.
  EXPECT_EQ(first.body, Json({{"revision", 0}}));

  Json save = Json::parse(R"({"version": 1, "xp": {"level": 3}, "world": {"b": 1, "a": 2}})");
  // An upload names the revision it was based on. If that is still the stored one, the save is
  // accepted and the revision goes up by one, here from 0 to 1.
  auto up = (*a)("PUT", "/v1/progress", Json{{"revision", 0}, {"progress", save}}, bearer(token));
  EXPECT_EQ(up.status, 200);
  EXPECT_EQ(up.body, Json({{"revision", 1}}));

  // The other process sends revision 0 while the store is at 1. It must be refused, and the
  // download below shows that the first save is still there.
  auto stale = (*b)("PUT", "/v1/progress", Json{{"revision", 0}, {"progress", Json{{"version", 1}}}}, bearer(token));
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.text("error"), "The cloud save changed. Check cloud save first.");

  auto down = (*b)("GET", "/v1/progress", bearer(token));
  EXPECT_EQ(down.body["revision"], 1);
  EXPECT_EQ(down.body["progress"].dump(), save.dump());  // key order kept

  // 1.0 is a whole number and passes as revision 1. The 2.5 in the list below does not.
  auto next = (*b)("PUT", "/v1/progress", Json{{"revision", 1.0}, {"progress", Json{{"version", 1}}}}, bearer(token));
  EXPECT_EQ(next.body, Json({{"revision", 2}}));

  // These use revision 2, the current one, wherever the revision is not the fault, so a 400 cannot
  // be mistaken for a conflict.
  const Json refused[] = {
      Json{{"revision", "2"}, {"progress", save}},  Json{{"revision", 2.5}, {"progress", save}},
      Json{{"revision", -1}, {"progress", save}},   Json{{"progress", save}},
      Json{{"revision", 2}, {"progress", "{}"}},    Json{{"revision", 2}, {"progress", Json::array()}},
  };
  for (const auto& body : refused) {
    auto r = (*a)("PUT", "/v1/progress", body, bearer(token));
    EXPECT_EQ(r.status, 400) << body.dump();
    EXPECT_FALSE(r.text("error").empty()) << body.dump();
  }
  // Still 2, so none of the refused uploads was stored.
  EXPECT_EQ((*a)("GET", "/v1/progress", bearer(token)).body["revision"], 2);
}

TEST_P(AccountServiceTest, OversizedSavesAreRefused) {
  std::string token = register_account(*a, unique_email("big."));
  // A body beyond the cap (document limit + envelope) is refused before it is read.
  std::string huge(engine::kSaveDocumentMaxBytes + engine::kSaveEnvelopeBytes + 1, ' ');
  // The text is nothing but blanks and no valid JSON, so a 413 in place of a 400 shows that the
  // size is judged first.
  auto body = call(a->client, "PUT", "/v1/progress", nullptr, bearer(token), &huge);
  EXPECT_EQ(body.status, 413);
  EXPECT_FALSE(body.text("error").empty());

  // A body within the cap whose document is one byte over the document limit.
  // The check comes before the store, so one back end shows it (a 64 MiB
  // document takes seconds to parse in a debug build). Written out by hand:
  // serialising it through the JSON library is as slow.
  if (GetParam() == Backend::PostgreSQL) return;
  std::string frame = R"({"version":1,"pad":""})";
  // The frame has 22 characters, so the filler is the limit + 1 - 22 long and the whole document
  // comes to exactly the limit + 1.
  std::string doc = R"({"version":1,"pad":")" + std::string(engine::kSaveDocumentMaxBytes + 1 - frame.size(), 'x') + "\"}";
  // The wrapper adds 26 bytes, which must fit in kSaveEnvelopeBytes. Otherwise the limit on the
  // whole body would refuse the upload first, with another message.
  std::string upload = R"({"revision":0,"progress":)" + doc + "}";
  auto over = call(a->client, "PUT", "/v1/progress", nullptr, bearer(token), &upload);
  EXPECT_EQ(over.status, 413);
  EXPECT_EQ(over.text("error"), "The save is too large for the cloud.");
  // Revision 0 and no progress: neither upload left anything behind.
  EXPECT_EQ((*a)("GET", "/v1/progress", bearer(token)).body, Json({{"revision", 0}}));
}

TEST_P(AccountServiceTest, TicketsAreSingleUseAndExpire) {
  std::string token = register_account(*a, unique_email("ticket."), "Tess");
  auto issued = (*a)("POST", "/v1/game_ticket", Json::object(), bearer(token));
  ASSERT_EQ(issued.status, 200);
  EXPECT_EQ(issued.text("host"), "127.0.0.1");
  // The address comes from the --game-server switch that this process was started with.
  EXPECT_EQ(issued.body["port"], 7788);
  std::string ticket = issued.text("ticket");
  remember(ticket);
  EXPECT_EQ(ticket.size(), 64u);

  // Issued by one process, consumed by the other, refused the second time by either.
  auto player = (*b)("POST", "/internal/game/consume", Json{{"ticket", ticket}}, server_key());
  ASSERT_EQ(player.status, 200) << player.body.dump();
  EXPECT_EQ(player.text("name"), "Tess");
  // An account that has never been saved joins at revision 0 with an empty object as its state,
  // not null.
  EXPECT_EQ(player.body["revision"], 0);
  EXPECT_EQ(player.body["state"], Json::object());
  EXPECT_TRUE(player.body["player_id"].is_number_integer());
  for (Api* api : {a.get(), b.get()}) {
    EXPECT_EQ((*api)("POST", "/internal/game/consume", Json{{"ticket", ticket}}, server_key()).status, 401);
  }

  // A POST with no body at all (no Content-Length) is answered at once.
  std::string bare = send_raw(suite->a.port, "POST /v1/game_ticket HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                                                 token + "\r\nConnection: close\r\n\r\n");
  // rfind with position 0 matches only at the very start, so this tests for a prefix without
  // searching the rest.
  EXPECT_EQ(bare.rfind("HTTP/1.1 200", 0), 0u) << bare;

  // A ticket expires where it is stored: one from the short-ticket process is
  // refused by a after its second, however long the calls took.
  Api short_tickets(suite->short_tickets.port);
  // Signed in through the first process, yet the token is good here too, as all three share one
  // store.
  std::string late = ticket_for(short_tickets, token);
  // 300 ms more than the ticket's lifetime of one second.
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  // This process gives its own tickets 600 s. Its refusal shows that the expiry set at issue
  // counts, not the setting of the process that consumes.
  auto expired = (*a)("POST", "/internal/game/consume", Json{{"ticket", late}}, server_key());
  EXPECT_EQ(expired.status, 401);
  EXPECT_FALSE(expired.text("error").empty());
  // Without a token no ticket is issued.
  EXPECT_EQ((*a)("POST", "/v1/game_ticket", Json::object()).status, 401);
}

TEST_P(AccountServiceTest, InternalCallsNeedTheServerKey) {
  std::string token = register_account(*a, unique_email("key."));
  struct Case {
    const char* what;
    httplib::Headers headers;
    int status;
  };
  // The prefix has 32 characters, long enough to be a key of its own, so it is refused only if the
  // whole key is compared.
  const Case cases[] = {
      {"no key", {}, 401},
      {"wrong key", server_key(kServerKey + "x"), 401},
      {"a prefix of the key", server_key(kServerKey.substr(0, 32)), 401},
      {"right key", server_key(), 200},
  };
  for (const auto& c : cases) {
    // A new ticket for each row, so that the key alone can be the reason for a 401.
    std::string ticket = ticket_for(*a, token);
    auto consumed = (*a)("POST", "/internal/game/consume", Json{{"ticket", ticket}}, c.headers);
    EXPECT_EQ(consumed.status, c.status) << c.what;
    // The row with the right key ends here. The save below would otherwise be written to whichever
    // account has number 1.
    if (c.status != 401) continue;
    Json save{{"revision", 0}, {"state", Json::object()}, {"save_id", save_id(1)}};
    // Player 1 need not be this case's account, because the missing or wrong key is expected to be
    // refused before the player matters.
    auto saved = (*b)("PUT", "/internal/game/players/1", save, c.headers);
    EXPECT_EQ(saved.status, 401) << c.what;
    EXPECT_EQ(saved.text("error"), "Game server key is missing or wrong.");
  }
}

TEST_P(AccountServiceTest, PlayerSavesApplyOnce) {
  std::string token = register_account(*a, unique_email("save."), "Sam");
  auto first = (*a)("POST", "/internal/game/consume", Json{{"ticket", ticket_for(*a, token)}}, server_key());
  ASSERT_EQ(first.status, 200);
  // The player's number comes from the consume reply, as a game server would learn it.
  std::string path = "/internal/game/players/" + std::to_string(first.body["player_id"].get<std::int64_t>());
  Json state = Json::parse(R"({"inventory": {"gold": 4, "wood": 2}, "x": 1.5, "z": -3.0, "xp": 8, "rank": 2, "pickaxe": 1})");

  // save_id names this one save. Sending the same id again is a retry, not a new save.
  Json entry{{"revision", 0}, {"state", state}, {"save_id", save_id(7)}};
  EXPECT_EQ((*a)("PUT", path, entry, server_key()).body, Json({{"revision", 1}}));
  // The same save again, from either process (a retry after a lost reply): the
  // same answer, applied once.
  EXPECT_EQ((*b)("PUT", path, entry, server_key()).body, Json({{"revision", 1}}));
  EXPECT_EQ((*a)("PUT", path, entry, server_key()).body, Json({{"revision", 1}}));

  // Revision 1 after three sends confirms that the save was counted once. The state comes back
  // whole, including the fraction and the negative number.
  auto joined = (*b)("POST", "/internal/game/consume", Json{{"ticket", ticket_for(*a, token)}}, server_key());
  EXPECT_EQ(joined.body["revision"], 1);
  EXPECT_EQ(joined.body["state"], state);

  // A new save_id at the current revision is an ordinary save, so the revision goes from 1 to 2.
  Json next{{"revision", 1}, {"state", Json{{"xp", 9}}}, {"save_id", save_id(8)}};
  EXPECT_EQ((*b)("PUT", path, next, server_key()).body, Json({{"revision", 2}}));
  // A save made at an older revision (two game servers on one service) is still
  // applied, and logged as a conflict.
  Json older{{"revision", 1}, {"state", Json{{"xp", 10}}}, {"save_id", save_id(9)}};
  // The result is the stored revision plus one (2 + 1 = 3), not the sent one plus one. A player's
  // upload to /v1/progress at an old revision would get a 409 instead.
  EXPECT_EQ((*b)("PUT", path, older, server_key()).body, Json({{"revision", 3}}));
  EXPECT_NE(testing_support::read_text(suite->b.out).find("Save conflict for player"), std::string::npos);

  // The body is a valid save, so the unknown player is the only reason for the refusal.
  EXPECT_EQ((*a)("PUT", "/internal/game/players/999999999", next, server_key()).status, 404);
  EXPECT_NE(testing_support::read_text(suite->a.out).find("Save for unknown player 999999999 refused."),
            std::string::npos);
  // In turn: an id that is too short, an id of the right length with a letter that is not
  // hexadecimal, a state that is a string, and a revision that is a string.
  const Json refused[] = {
      Json{{"revision", 3}, {"state", state}, {"save_id", "short"}},
      Json{{"revision", 3}, {"state", state}, {"save_id", std::string(32, 'G')}},
      Json{{"revision", 3}, {"state", "{}"}, {"save_id", save_id(10)}},
      Json{{"revision", "3"}, {"state", state}, {"save_id", save_id(10)}},
  };
  for (const auto& body : refused) EXPECT_EQ((*a)("PUT", path, body, server_key()).status, 400) << body.dump();
  // Holds the state of the save made at the older revision. The inventory from the first save is
  // gone, so a save replaces the state as a whole and does not merge into it.
  EXPECT_EQ((*a)("POST", "/internal/game/consume", Json{{"ticket", ticket_for(*a, token)}}, server_key())
                .body["state"],
            Json({{"xp", 10}}));
}

TEST_P(AccountServiceTest, RacingUploadsAtOneRevision) {
  std::string token = register_account(*a, unique_email("race."));
  for (int round = 0; round < 8; ++round) {
    // One upload wins in each round, so the round number is also the revision expected at its
    // start.
    Json body{{"revision", round}, {"progress", Json{{"version", 1}, {"round", round}}}};
    Reply from_a, from_b;
    // Both threads spin on this flag once they run, which brings their requests close together.
    // The replies are read only after the joins, so they need no lock.
    std::atomic<bool> go{false};
    std::thread ta([&] {
      while (!go) {}
      from_a = (*a)("PUT", "/v1/progress", body, bearer(token));
    });
    std::thread tb([&] {
      while (!go) {}
      from_b = (*b)("PUT", "/v1/progress", body, bearer(token));
    });
    go = true;
    ta.join();
    tb.join();
    // Either process may win, so the statuses are compared without regard to order: one 200 and
    // one 409. Two 200s would mean that one save overwrote the other unnoticed.
    std::multiset<int> statuses{from_a.status, from_b.status};
    EXPECT_EQ(statuses, (std::multiset<int>{200, 409})) << "round " << round;
  }
  // Eight rounds with one accepted upload each.
  EXPECT_EQ((*a)("GET", "/v1/progress", bearer(token)).body["revision"], 8);
}

TEST_P(AccountServiceTest, SignInLimitHoldsAcrossProcesses) {
  std::string email = unique_email("limit.");
  register_account(*a, email);
  Json wrong{{"email", email}, {"password", "not the password"}};
  // Five wrong passwords are answered as such. The sixth attempt below is the first to be blocked.
  for (int i = 0; i < 5; ++i) EXPECT_EQ((*a)("POST", "/v1/session", wrong).status, 401) << "attempt " << i + 1;
  auto sixth = (*a)("POST", "/v1/session", wrong);
  EXPECT_EQ(sixth.status, 429);
  EXPECT_EQ(sixth.text("error"), "Too many sign-in attempts. Try again in a few minutes.");
  // The count lives in the store: the other process refuses too, even the right password.
  EXPECT_EQ((*b)("POST", "/v1/session", wrong).status, 429);
  EXPECT_EQ((*b)("POST", "/v1/session", Json{{"email", email}, {"password", kPassword}}).status, 429);
  // Another e-mail from the same address is not blocked by this one.
  std::string other = unique_email("limit-other.");
  register_account(*a, other);
  // Signing in with the right password shows that the five failures above did not use up the limit
  // for the whole address.
  EXPECT_EQ((*b)("POST", "/v1/session", Json{{"email", other}, {"password", kPassword}}).status, 200);
}

TEST_P(AccountServiceTest, UnknownRoutesAnswerWithAnError) {
  auto missing = (*a)("GET", "/v1/nothing-here");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.text("error"), "Not found.");
  // The path exists, but not for GET, so this is a 405 and not a 404.
  EXPECT_EQ((*a)("GET", "/v1/accounts").status, 405);
  std::string raw = "{not json";
  // Sent through `raw`, since a Json value could not hold broken text.
  auto bad = call(a->client, "POST", "/v1/session", nullptr, {}, &raw);
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.text("error"), "Request body must be a JSON object.");
}

// Last: stops both processes (a clean drain exits 0) and reads everything they wrote.
TEST_P(AccountServiceTest, LogsHoldNoSecret) {
  // Cases run in the order they are written, so this one must stay last: a case after it, or a
  // shuffled order, would find the processes stopped.
  std::string all;
  for (Service* s : {&suite->a, &suite->b, &suite->short_tickets}) {
    // Waiting for the exit before reading also means that the output files are complete.
    EXPECT_EQ(s->process->stop(SIGTERM), 0);
    all += testing_support::read_text(s->out) + testing_support::read_text(s->err);
  }
  // Shows that the logs were really written and read; on empty text the scan below would pass
  // without proving anything. It relies on an earlier case having registered an account.
  EXPECT_NE(all.find("POST /v1/accounts 201"), std::string::npos) << all;
  std::lock_guard lock(secrets_mutex);
  for (const auto& secret : secrets) {
    // Searching for an empty string succeeds at position 0, which would count as a logged secret.
    if (secret.empty()) continue;
    // The message leaves out the secret, so a failing test does not print it.
    EXPECT_EQ(all.find(secret), std::string::npos) << "a secret was logged";
  }
}

// Each of these lines runs all the cases above for one back end, under names such as
// SQLite/AccountServiceTest.LogsHoldNoSecret/0.
INSTANTIATE_TEST_SUITE_P(SQLite, AccountServiceTest, ::testing::Values(Backend::SQLite));
INSTANTIATE_TEST_SUITE_P(PostgreSQL, AccountServiceTest, ::testing::Values(Backend::PostgreSQL));

// Start-up and transport ----------------------------------------------------------

struct Startup : ::testing::Test {
  // gtest makes a new fixture for each test, so the startup cases do not share this folder.
  TempDir logs{"vellmora-accounts-startup"};
};

TEST_F(Startup, FailuresExitOneWithOneLine) {
  // A port that is taken for the whole case.
  int busy = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof at;
  ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(listen(busy, 1), 0);
  // The socket was bound to port 0, so the kernel picked a free one. It has to be read back for
  // the --listen switch.
  getsockname(busy, reinterpret_cast<sockaddr*>(&at), &len);
  std::string busy_port = std::to_string(ntohs(at.sin_port));
  // An ordinary file that does two jobs: it stands in for a certificate or key that is not one,
  // and as the parent in "/store" it makes creating the data folder impossible.
  std::string file = logs.str() + "/a-file";
  { std::ofstream(file) << "x"; }
  std::string data = logs.str() + "/data";
  // Nothing is meant to listen on this port, so the database case finds no server there.
  int closed = testing_support::free_loopback_port();

  struct Case {
    const char* what;
    std::vector<std::string> args;
    EnvChanges env;
    const char* says;
  };
  EnvChanges key{{"GAME_SERVER_KEY", kServerKey}};
  // Each row has one fault, and `says` is a word that the error must contain, so the message has
  // to name the actual cause.
  const Case cases[] = {
      {"short key", {"--data", data}, {{"GAME_SERVER_KEY", std::string(31, 'k')}}, "GAME_SERVER_KEY"},
      {"no key", {"--data", data}, {{"GAME_SERVER_KEY", std::nullopt}}, "GAME_SERVER_KEY"},
      {"port in use", {"--data", data, "--listen", "127.0.0.1:" + busy_port}, key, "Cannot listen"},
      {"plain HTTP off loopback", {"--data", data, "--listen", "0.0.0.0:0"}, key, "loopback"},
      {"unreadable certificate",
       {"--data", data, "--tls-cert", logs.str() + "/missing.pem", "--tls-key", file}, key, "certificate"},
      {"certificate without key", {"--data", data, "--tls-cert", file}, key, "--tls-key"},
      {"certificate that is not one", {"--data", data, "--tls-cert", file, "--tls-key", file}, key, "TLS"},
      {"not a PostgreSQL URL", {"--database", "mysql://127.0.0.1/x"}, key, "postgresql://"},
      {"unreachable database", {"--database", "postgresql://u@127.0.0.1:" + std::to_string(closed) + "/x"}, key,
       "Cannot open the account store"},
      {"unwritable data folder", {"--data", file + "/store"}, key, "data folder"},
      {"unknown switch", {"--data", data, "--frobnicate"}, key, "--frobnicate"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), VELLMORA_ACCOUNTS_BIN);
    auto r = testing_support::run_command(argv, c.env, 60);
    EXPECT_EQ(r.exit_code, 1) << c.what;
    EXPECT_EQ(r.out.find(kReady), std::string::npos) << c.what;
    // Must come before the next check: for empty text, both size() - 1 and a failed find give
    // npos, and the two would agree.
    ASSERT_FALSE(r.err.empty()) << c.what;
    // The first line break is also the last character, so the error is exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(r.err.find(kServerKey), std::string::npos) << c.what;
  }
  // Closed only after the loop, so that the port stays taken while the cases run.
  close(busy);
}

TEST_F(Startup, ServesHttpsWithItsCertificate) {
  std::string cert = logs.str() + "/cert.pem", key = logs.str() + "/key.pem";
  // Makes a self-signed certificate. -nodes leaves the key without a passphrase, which the service
  // would have no way to ask for, and the alternative name carries the IP address because the
  // clients connect by address.
  auto made = testing_support::run_command({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                            "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                                            "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                                            "-keyout", key, "-out", cert});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  TempDir data("vellmora-accounts-tls");
  auto service = start_service(logs.str(), "tls",
                               {"--data", data.str(), "--listen", "127.0.0.1:0", "--tls-cert", cert, "--tls-key", key});
  ASSERT_GT(service.port, 0) << testing_support::read_text(service.err);

  httplib::SSLClient trusting("127.0.0.1", service.port);
  // A self-signed certificate is its own issuer, so the client can check it against the same file.
  trusting.set_ca_cert_path(cert.c_str());
  trusting.enable_server_certificate_verification(true);
  std::string email = unique_email("tls.");
  Json reg = registration(email);
  auto created = call(trusting, "POST", "/v1/accounts", &reg);
  EXPECT_EQ(created.status, 201);
  Json cred{{"email", email}, {"password", kPassword}};
  auto signed_in = call(trusting, "POST", "/v1/session", &cred);
  EXPECT_EQ(signed_in.status, 200);
  EXPECT_EQ(signed_in.text("token").size(), 64u);

  // A client that does not trust the certificate gets no reply, and plain HTTP none either.
  httplib::SSLClient doubting("127.0.0.1", service.port);
  // Verification is on but the test certificate was not given to this client, so the handshake
  // fails and call() returns status 0.
  doubting.enable_server_certificate_verification(true);
  EXPECT_EQ(call(doubting, "POST", "/v1/session", &cred).status, 0);
  httplib::Client plain("127.0.0.1", service.port);
  // Keeps the test short if the service leaves an unencrypted request unanswered.
  plain.set_read_timeout(5);
  EXPECT_EQ(call(plain, "POST", "/v1/session", &cred).status, 0);
  EXPECT_EQ(service.process->stop(SIGINT), 0);  // SIGINT drains as SIGTERM does
}

TEST_F(Startup, AddressLimitAndDrainOnSigterm) {
  TempDir data("vellmora-accounts-drain");
  auto service = start_service(logs.str(), "drain", {"--data", data.str(), "--listen", "127.0.0.1:0"});
  ASSERT_GT(service.port, 0) << testing_support::read_text(service.err);
  Api api(service.port);

  // Twenty failures from one address, each for another e-mail, block the address.
  for (int i = 0; i < 20; ++i) {
    // A different address each time keeps every count per e-mail at one, far below its own limit
    // of five, so only the count per network address grows.
    Json wrong{{"email", "nobody" + std::to_string(i) + "@example.com"}, {"password", "whatever it is"}};
    EXPECT_EQ(api("POST", "/v1/session", wrong).status, 401) << i;
  }
  // The twenty-first attempt is refused although this e-mail has not been tried before.
  EXPECT_EQ(api("POST", "/v1/session", Json{{"email", "fresh@example.com"}, {"password", "x"}}).status, 429);

  // A request in flight when SIGTERM comes is finished before the process exits 0.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(service.port));
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  std::string body = engine::write_json(registration("drain@example.com"));
  // Content-Length announces the whole body, so the service has to wait for the part that is sent
  // later.
  std::string head = "POST /v1/accounts HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                     "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  std::string first = head + body.substr(0, 10);
  ASSERT_EQ(send(fd, first.data(), first.size(), 0), static_cast<ssize_t>(first.size()));
  // Gives the service time to accept the connection and start on the request, so that it is in
  // flight when the signal comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(service.process->pid(), SIGTERM);
  // Lets the signal take effect before the rest arrives. Without the pause the request might be
  // complete before the shutdown begins, and the case would prove nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::string rest = body.substr(10);
  ASSERT_EQ(send(fd, rest.data(), rest.size(), 0), static_cast<ssize_t>(rest.size()));
  std::string reply;
  char buf[4096];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<std::size_t>(n));
  close(fd);
  // The registration succeeds although sign-ins from this address are blocked by now, so the block
  // does not reach this route.
  EXPECT_EQ(reply.rfind("HTTP/1.1 201", 0), 0u) << reply;
  // Exit code 0 marks an orderly stop; a process killed by the signal itself would not end with
  // it.
  EXPECT_EQ(service.process->wait(30), 0);
  EXPECT_NE(service.process->stdout_text().find("Account service stopped."), std::string::npos);
}

}  // namespace
