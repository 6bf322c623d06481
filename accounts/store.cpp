/*
 * Keeps accounts, tokens, cloud progress, tickets, online state and sign-in counters in SQL, on
 * SQLite or PostgreSQL. open() fills a pool of connections and migrates the schema before it hands
 * the store out. Calls then borrow a connection through with(), or, when their job is to change
 * data, through write(), which adds a queue for SQLite. Changes that must land together use a
 * WriteTransaction; the rest rely on single conditional statements or on steps that can stand
 * alone. Expiry is judged by the caller's clock value, and a time equal to it counts as past.
 */
#include "accounts/store.h"

#include <charconv>

namespace accounts {

namespace {

// NULL reads as 0, which migrate() relies on for an empty version table. The whole text must be
// one number in range: "12x" throws instead of giving 12.
std::int64_t to_int(const std::optional<std::string>& v) {
  std::int64_t out = 0;
  if (!v) return 0;
  auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
  if (ec != std::errc{} || p != v->data() + v->size()) throw StoreError("store: a number column held text");
  return out;
}

// Each step of the schema, in order; a database remembers how many it has.
struct Migration {
  // Both lists must lead to the same tables and columns, since the queries below are shared by the
  // two back ends.
  std::vector<std::string> sqlite;
  std::vector<std::string> postgres;
};

// The position in the returned list is the version: running the first entry brings a database from
// 0 to 1. A schema change therefore goes in as a new entry at the end; an edit to an old entry
// never reaches a database that has already passed it.
std::vector<Migration> migrations() {
  std::vector<std::string> common = {
      "CREATE TABLE tokens (token_hash TEXT PRIMARY KEY, "
      "account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE, expires_at BIGINT NOT NULL)",
      "CREATE INDEX tokens_expiry ON tokens (expires_at)",
      "CREATE TABLE progress (account_id BIGINT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE, "
      "revision BIGINT NOT NULL, document TEXT)",
      "CREATE TABLE tickets (ticket_hash TEXT PRIMARY KEY, "
      "account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE, expires_at BIGINT NOT NULL)",
      "CREATE INDEX tickets_expiry ON tickets (expires_at)",
      "CREATE TABLE online_state (account_id BIGINT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE, "
      "revision BIGINT NOT NULL, state TEXT NOT NULL, last_save_id TEXT, last_save_revision BIGINT)",
      "CREATE TABLE signin_limits (subject TEXT PRIMARY KEY, window_start BIGINT NOT NULL, "
      "failures BIGINT NOT NULL, blocked_until BIGINT NOT NULL)",
      "CREATE INDEX signin_limits_window ON signin_limits (window_start)",
  };
  Migration first;
  // AUTOINCREMENT keeps SQLite from giving a deleted account's id to a new one.
  first.sqlite.push_back(
      "CREATE TABLE accounts (id INTEGER PRIMARY KEY AUTOINCREMENT, email TEXT NOT NULL UNIQUE, "
      "password_hash TEXT NOT NULL, display_name TEXT NOT NULL, created_at BIGINT NOT NULL)");
  first.postgres.push_back(
      "CREATE TABLE accounts (id BIGSERIAL PRIMARY KEY, email TEXT NOT NULL UNIQUE, "
      "password_hash TEXT NOT NULL, display_name TEXT NOT NULL, created_at BIGINT NOT NULL)");
  // Added after the accounts table because the shared tables refer to it, and PostgreSQL refuses a
  // reference to a table that does not exist yet.
  first.sqlite.insert(first.sqlite.end(), common.begin(), common.end());
  first.postgres.insert(first.postgres.end(), common.begin(), common.end());
  return {first};
}

}  // namespace

// Lends one idle connection to f and returns f's result, waiting while all are lent out. f must
// not call the store again: it would wait for a second connection while holding the first, and
// with a pool of one that wait never ends.
template <class F>
auto Store::with(F&& f) {
  std::unique_ptr<SqlConnection> c;
  {
    std::unique_lock lock(mutex_);
    idle_cv_.wait(lock, [&] { return !idle_.empty(); });
    c = std::move(idle_.back());
    idle_.pop_back();
  }
  // Gives the connection back from a destructor, so it returns to the pool when f throws as well.
  // By then any WriteTransaction inside f has committed or rolled back, and the next borrower gets
  // a connection with no open transaction.
  struct Return {
    Store* s;
    std::unique_ptr<SqlConnection>& c;
    ~Return() {
      std::lock_guard lock(s->mutex_);
      s->idle_.push_back(std::move(c));
      s->idle_cv_.notify_one();
    }
  } give_back{this, c};
  return f(*c);
}

template <class F>
auto Store::write(F&& f) {
  // SQLite takes one writer at a time. Writers of this process queue here, where
  // the next one wakes at once, instead of in SQLite's busy handler, which polls
  // with sleeps; the busy timeout is left for writers of other processes.
  std::unique_lock<std::mutex> one_writer;
  // Taken before the connection, so queued writers hold none and readers can still get one.
  // PostgreSQL leaves the lock empty and lets writers run side by side.
  if (dialect_ == Dialect::SQLite) one_writer = std::unique_lock(write_mutex_);
  return with(std::forward<F>(f));
}

Store::~Store() = default;

std::unique_ptr<Store> Store::open(const StoreLocation& where) {
  std::unique_ptr<Store> s(new Store());
  // A PostgreSQL address wins when both places are given.
  bool pg = !where.postgres_url.empty();
  s->dialect_ = pg ? Dialect::PostgreSQL : Dialect::SQLite;
  // A count of 0 or less becomes 1; with an empty pool the first with() would wait forever.
  int n = std::max(1, where.connections);
  for (int i = 0; i < n; ++i) {
    s->idle_.push_back(pg ? open_postgres(where.postgres_url) : open_sqlite(where.sqlite_file));
  }
  s->migrate();
  return s;
}

// Runs the missing steps and records the new version in one transaction, so a failure leaves the
// database at its old version. Plain with() is enough, as no other thread has the store yet, and
// other processes are held off by the database's own locks.
void Store::migrate() {
  auto steps = migrations();
  with([&](SqlConnection& c) {
    WriteTransaction tx(c);
    // Processes starting together on one PostgreSQL database take turns here.
    if (c.dialect() == Dialect::PostgreSQL) c.run("SELECT pg_advisory_xact_lock(7461011)");
    c.run("CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL)");
    // Read after the lock is held: a process that had to wait sees the version the first one
    // committed and skips the steps. MAX over an empty table gives one NULL row, hence version 0.
    auto r = c.run("SELECT MAX(version) FROM schema_version");
    std::int64_t have = r.rows.empty() ? 0 : to_int(r.rows[0][0]);
    auto known = static_cast<std::int64_t>(steps.size());
    if (have > known) {
      throw StoreError("the account store has schema version " + std::to_string(have) +
                       ", newer than this service knows (" + std::to_string(known) + ")");
    }
    // With one known step, a new database has 0, runs steps[0] and records 1; a database at 1
    // skips the loop and the version write.
    for (std::int64_t v = have; v < known; ++v) {
      const auto& step = steps[static_cast<std::size_t>(v)];
      for (const auto& sql : c.dialect() == Dialect::PostgreSQL ? step.postgres : step.sqlite) c.run(sql);
    }
    if (have != known) {
      c.run("DELETE FROM schema_version");
      c.run("INSERT INTO schema_version (version) VALUES ($1)", {known});
    }
    tx.commit();
  });
}

std::optional<std::int64_t> Store::create_account(const std::string& email, const std::string& password_hash,
                                                  const std::string& display_name, std::int64_t now) {
  return write([&](SqlConnection& c) -> std::optional<std::int64_t> {
    WriteTransaction tx(c);
    // A taken e-mail yields no row instead of an error, so it can be told apart from a database
    // failure. The early return then leaves the transaction to roll back.
    auto r = c.run(
        "INSERT INTO accounts (email, password_hash, display_name, created_at) VALUES ($1, $2, $3, $4) "
        "ON CONFLICT (email) DO NOTHING RETURNING id",
        {email, password_hash, display_name, now});
    if (r.rows.empty()) return std::nullopt;
    std::int64_t id = to_int(r.rows[0][0]);
    // Both rows are made with the account because later calls count on them: put_progress() and
    // save_player() update without inserting, and consume_ticket() joins online_state.
    c.run("INSERT INTO progress (account_id, revision, document) VALUES ($1, 0, NULL)", {id});
    c.run("INSERT INTO online_state (account_id, revision, state) VALUES ($1, 0, '{}')", {id});
    tx.commit();
    return id;
  });
}

std::optional<Store::Credentials> Store::find_by_email(const std::string& email) {
  return with([&](SqlConnection& c) -> std::optional<Credentials> {
    auto r = c.run("SELECT id, password_hash FROM accounts WHERE email = $1", {email});
    if (r.rows.empty()) return std::nullopt;
    return Credentials{to_int(r.rows[0][0]), r.rows[0][1].value_or("")};
  });
}

void Store::add_token(const std::string& token_hash, std::int64_t account, std::int64_t expires, std::int64_t now) {
  write([&](SqlConnection& c) {
    // Needs no transaction with the insert: what it removes has expired already, so it may stand
    // even if the insert fails.
    c.run("DELETE FROM tokens WHERE account_id = $1 AND expires_at <= $2", {account, now});
    c.run("INSERT INTO tokens (token_hash, account_id, expires_at) VALUES ($1, $2, $3)",
          {token_hash, account, expires});
  });
}

std::optional<std::int64_t> Store::token_account(const std::string& token_hash, std::int64_t now) {
  return with([&](SqlConnection& c) -> std::optional<std::int64_t> {
    auto r = c.run("SELECT account_id, expires_at FROM tokens WHERE token_hash = $1", {token_hash});
    if (r.rows.empty()) return std::nullopt;
    // A token expiring at 1000 works at 999 and is refused at 1000, the same bound add_token()
    // uses for its sweep.
    if (to_int(r.rows[0][1]) <= now) {
      c.run("DELETE FROM tokens WHERE token_hash = $1", {token_hash});
      return std::nullopt;
    }
    return to_int(r.rows[0][0]);
  });
}

bool Store::delete_token(const std::string& token_hash) {
  return write([&](SqlConnection& c) { return c.run("DELETE FROM tokens WHERE token_hash = $1", {token_hash}).changed > 0; });
}

Store::Progress Store::progress(std::int64_t account) {
  return with([&](SqlConnection& c) {
    auto r = c.run("SELECT revision, document FROM progress WHERE account_id = $1", {account});
    // An account without a row gets the defaults, revision 0 and no document, just like one that
    // has never uploaded.
    Progress p;
    if (!r.rows.empty()) {
      p.revision = to_int(r.rows[0][0]);
      p.document = std::move(r.rows[0][1]);
    }
    return p;
  });
}

std::optional<std::int64_t> Store::put_progress(std::int64_t account, std::int64_t expected,
                                                const std::string& document) {
  // One conditional statement: of two uploads at one revision, the second finds
  // the revision moved on and changes nothing.
  return write([&](SqlConnection& c) -> std::optional<std::int64_t> {
    auto r = c.run(
        "UPDATE progress SET revision = revision + 1, document = $3 WHERE account_id = $1 AND revision = $2 "
        "RETURNING revision",
        {account, expected, document});
    // With 4 stored, an upload expecting 4 returns 5, and another expecting 4 matches no row. An
    // unknown account ends here too, so the caller cannot tell the two apart.
    if (r.rows.empty()) return std::nullopt;
    return to_int(r.rows[0][0]);
  });
}

void Store::add_ticket(const std::string& ticket_hash, std::int64_t account, std::int64_t expires, std::int64_t now) {
  write([&](SqlConnection& c) {
    // Sweeps expired tickets of every account, unlike add_token(), which clears those of one
    // account.
    c.run("DELETE FROM tickets WHERE expires_at <= $1", {now});
    c.run("INSERT INTO tickets (ticket_hash, account_id, expires_at) VALUES ($1, $2, $3)",
          {ticket_hash, account, expires});
  });
}

std::optional<Store::Player> Store::consume_ticket(const std::string& ticket_hash, std::int64_t now) {
  return write([&](SqlConnection& c) -> std::optional<Player> {
    // Deleting and reading in one statement makes a ticket single-use: of two exchanges at once,
    // one gets the row. The delete commits by itself, so the ticket stays spent when it had
    // expired or when the lookup below fails.
    auto r = c.run("DELETE FROM tickets WHERE ticket_hash = $1 RETURNING account_id, expires_at", {ticket_hash});
    if (r.rows.empty() || to_int(r.rows[0][1]) <= now) return std::nullopt;
    std::int64_t id = to_int(r.rows[0][0]);
    auto p = c.run(
        "SELECT a.display_name, o.revision, o.state FROM accounts a JOIN online_state o ON o.account_id = a.id "
        "WHERE a.id = $1",
        {id});
    if (p.rows.empty()) return std::nullopt;
    return Player{id, p.rows[0][0].value_or(""), to_int(p.rows[0][1]), p.rows[0][2].value_or("{}")};
  });
}

// Makes a retried save harmless. With 7 stored, save "a" sent at 7 gives 8; sending "a" again
// answers 8 with repeated set and writes nothing. A save "b" still sent at 7 is applied as 9 with
// conflict set. One save_id is remembered, so a retry is recognised until another save lands.
std::optional<Store::SaveOutcome> Store::save_player(std::int64_t account, const std::string& save_id,
                                                     std::int64_t revision, const std::string& state) {
  return write([&](SqlConnection& c) -> std::optional<SaveOutcome> {
    WriteTransaction tx(c);
    std::string select = "SELECT revision, last_save_id, last_save_revision FROM online_state WHERE account_id = $1";
    // Locks the row so two saves cannot both read the same revision and store the same successor.
    // SQLite has no such clause; BEGIN IMMEDIATE already keeps other writers out.
    if (c.dialect() == Dialect::PostgreSQL) select += " FOR UPDATE";
    auto r = c.run(select, {account});
    if (r.rows.empty()) return std::nullopt;
    SaveOutcome out;
    out.stored = to_int(r.rows[0][0]);
    // Checked before the revisions are compared: a retry carries its old revision and would
    // otherwise be applied again as a conflict.
    if (r.rows[0][1] && *r.rows[0][1] == save_id) {
      out.repeated = true;
      out.revision = to_int(r.rows[0][2]);
      return out;  // rolled back: nothing was written
    }
    out.conflict = revision != out.stored;
    out.revision = out.stored + 1;
    c.run(
        "UPDATE online_state SET revision = $2, state = $3, last_save_id = $4, last_save_revision = $2 "
        "WHERE account_id = $1",
        {account, out.revision, state, save_id});
    tx.commit();
    return out;
  });
}

bool Store::signin_blocked(const std::vector<std::string>& subjects, std::int64_t now) {
  return with([&](SqlConnection& c) {
    for (const auto& s : subjects) {
      // A block ending exactly now no longer counts.
      auto r = c.run("SELECT 1 FROM signin_limits WHERE subject = $1 AND blocked_until > $2", {s, now});
      if (!r.rows.empty()) return true;
    }
    return false;
  });
}

// The window is fixed at its first failure and does not slide. With a limit of 3, the third
// failure inside it sets blocked_until to now + block, and further ones in the same window push
// the block out again. A failure after the window starts over at 1.
void Store::record_signin_failure(const std::string& subject, std::int64_t limit, std::int64_t window,
                                  std::int64_t block, std::int64_t now) {
  // One statement, so failures counted by several processes at once all count.
  write([&](SqlConnection& c) {
    // A row goes when its window and its block are both over, so the sweep never lifts a running
    // block. With a 15 minute window and a 5 minute block, a block set at minute 14 keeps the row
    // until minute 19.
    c.run("DELETE FROM signin_limits WHERE window_start <= $1 AND blocked_until <= $2", {now - window, now});
    // Expressions in the update see the old row, so blocked_until has to work out the new failure
    // count again instead of reading it. The casts give PostgreSQL types for parameters the driver
    // sends without any.
    c.run(
        "INSERT INTO signin_limits (subject, window_start, failures, blocked_until) "
        "VALUES ($1, CAST($2 AS BIGINT), 1, CASE WHEN 1 >= CAST($3 AS BIGINT) THEN CAST($4 AS BIGINT) ELSE 0 END) "
        "ON CONFLICT (subject) DO UPDATE SET "
        "failures = CASE WHEN signin_limits.window_start <= CAST($5 AS BIGINT) THEN 1 "
        "ELSE signin_limits.failures + 1 END, "
        "window_start = CASE WHEN signin_limits.window_start <= CAST($5 AS BIGINT) THEN CAST($2 AS BIGINT) "
        "ELSE signin_limits.window_start END, "
        "blocked_until = CASE WHEN (CASE WHEN signin_limits.window_start <= CAST($5 AS BIGINT) THEN 1 "
        "ELSE signin_limits.failures + 1 END) >= CAST($3 AS BIGINT) THEN CAST($4 AS BIGINT) "
        "ELSE signin_limits.blocked_until END",
        {subject, now, limit, now + block, now - window});
  });
}

void Store::clear_signin_failures(const std::string& subject) {
  // Removes the whole row, so a block still running ends along with the count.
  write([&](SqlConnection& c) { c.run("DELETE FROM signin_limits WHERE subject = $1", {subject}); });
}

}  // namespace accounts
