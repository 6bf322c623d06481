// The SQLite driver: WAL journal, a busy timeout so writers from other threads
// or processes queue, full sync so an answered write survives a power cut.
#include <sqlite3.h>

#include <cctype>

#include "accounts/sql.h"

namespace accounts {

namespace {

constexpr int kBusyTimeoutMs = 10000;

// "$12" becomes "?12"; text inside quotes is left alone.
std::string to_sqlite_placeholders(const std::string& sql) {
  // Replaces just the "$"; the digits follow as ordinary characters, so a number of any length
  // works and a repeated $2 stays one parameter. A doubled quote inside a literal flips the flag
  // twice and leaves it as it was.
  std::string out;
  out.reserve(sql.size());
  bool quoted = false;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    if (c == '\'') quoted = !quoted;
    if (!quoted && c == '$' && i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1]))) {
      out.push_back('?');
      continue;
    }
    out.push_back(c);
  }
  return out;
}

// NOMUTEX below means SQLite does not lock the connection itself, so one thread at a time may use
// an object. The store keeps to this by lending a connection to one caller.
class SqliteConnection final : public SqlConnection {
public:
  explicit SqliteConnection(const std::string& file) {
    int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
      // A failed open usually still leaves a handle, which carries the message and has to be
      // closed.
      std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw StoreError("cannot open " + file + ": " + why);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    auto mode = run("PRAGMA journal_mode=WAL");
    if (mode.rows.empty() || !mode.rows[0][0] || *mode.rows[0][0] != "wal") {
      throw StoreError("cannot switch " + file + " to WAL mode");
    }
    run("PRAGMA synchronous=FULL");
    // SQLite leaves foreign keys off for each new connection, and the schema's ON DELETE CASCADE
    // does nothing without them.
    run("PRAGMA foreign_keys=ON");
  }
  ~SqliteConnection() override {
    // Statements go first: sqlite3_close refuses to close a connection that still has some.
    for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }

  Dialect dialect() const override { return Dialect::SQLite; }

  SqlResult run(const std::string& sql, const std::vector<SqlParam>& params = {}) override {
    sqlite3_stmt* stmt = prepared(sql);
    // A cached statement may come back from a run that failed halfway. Binding is refused until it
    // is reset, and old values would stay bound without the clear.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    for (std::size_t i = 0; i < params.size(); ++i) {
      int at = static_cast<int>(i) + 1;
      int rc = SQLITE_OK;
      if (std::holds_alternative<std::int64_t>(params[i])) {
        rc = sqlite3_bind_int64(stmt, at, std::get<std::int64_t>(params[i]));
      } else if (std::holds_alternative<std::string>(params[i])) {
        const auto& s = std::get<std::string>(params[i]);
        // SQLite takes its own copy, since the cached statement keeps its bindings after params is
        // gone.
        rc = sqlite3_bind_text64(stmt, at, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      } else {
        rc = sqlite3_bind_null(stmt, at);
      }
      if (rc != SQLITE_OK) fail("bind");
    }
    SqlResult out;
    for (;;) {
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        // Ends the failed statement so it holds no lock; the reset reports the same error again,
        // so fail() still finds its message.
        sqlite3_reset(stmt);
        fail("step");
      }
      int n = sqlite3_column_count(stmt);
      SqlRow row(static_cast<std::size_t>(n));
      for (int c = 0; c < n; ++c) {
        if (sqlite3_column_type(stmt, c) == SQLITE_NULL) continue;
        // Text is fetched before its length, because this call may convert the value: an integer
        // 42 arrives as "42" with length 2.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        row[static_cast<std::size_t>(c)] = std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
      }
      out.rows.push_back(std::move(row));
    }
    // Meaningful just after an INSERT, UPDATE or DELETE; other statements leave the previous count
    // standing.
    out.changed = sqlite3_changes64(db_);
    sqlite3_reset(stmt);
    return out;
  }

  void begin_write() override { run("BEGIN IMMEDIATE"); }
  void commit() override { run("COMMIT"); }
  void rollback() noexcept override {
    // SQLite ends the transaction by itself after some errors, such as a full disk; autocommit is
    // then back on and there is nothing to roll back.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }

private:
  // Looks up by the unmapped text, so a hit skips the placeholder mapping too. The cache owns the
  // statement; callers must not finalize it.
  sqlite3_stmt* prepared(const std::string& sql) {
    for (auto& [text, stmt] : cache_) {
      if (text == sql) return stmt;
    }
    sqlite3_stmt* stmt = nullptr;
    std::string mapped = to_sqlite_placeholders(sql);
    if (sqlite3_prepare_v2(db_, mapped.c_str(), static_cast<int>(mapped.size()), &stmt, nullptr) != SQLITE_OK) {
      fail("prepare");
    }
    cache_.emplace_back(sql, stmt);
    return stmt;
  }

  [[noreturn]] void fail(const char* step) {
    throw StoreError(std::string("sqlite ") + step + ": " + sqlite3_errmsg(db_));
  }

  sqlite3* db_ = nullptr;
  // The service runs a few dozen distinct statements; a list is enough.
  std::vector<std::pair<std::string, sqlite3_stmt*>> cache_;
};

}  // namespace

std::unique_ptr<SqlConnection> open_sqlite(const std::string& file) { return std::make_unique<SqliteConnection>(file); }

}  // namespace accounts
