// The PostgreSQL driver (libpq): text parameters and results, one connection per
// object. A lost connection is reset once before the statement fails.
#include <libpq-fe.h>

#include "accounts/sql.h"

namespace accounts {

namespace {

// The first line of a libpq message: the reason, without hints or details that
// could quote a value.
std::string first_line(const char* text) {
  // libpq hands back a null pointer for an error field the result lacks, so null and empty text
  // both end as "unknown error".
  std::string s = text ? text : "";
  if (auto nl = s.find('\n'); nl != std::string::npos) s.resize(nl);
  return s.empty() ? "unknown error" : s;
}

class PostgresConnection final : public SqlConnection {
public:
  explicit PostgresConnection(const std::string& url) {
    conn_ = PQconnectdb(url.c_str());
    // A failed connect still returns an object holding the error text; null means no memory. The
    // message is copied before PQfinish frees it, and the cleanup sits here because a constructor
    // that throws never reaches the destructor.
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      std::string why = first_line(conn_ ? PQerrorMessage(conn_) : "out of memory");
      PQfinish(conn_);
      conn_ = nullptr;
      throw StoreError("cannot connect to the database: " + why);
    }
    // Without this libpq prints notices to stderr, such as the one for CREATE TABLE IF NOT EXISTS
    // on an existing table.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  }
  ~PostgresConnection() override { PQfinish(conn_); }

  Dialect dialect() const override { return Dialect::PostgreSQL; }

  SqlResult run(const std::string& sql, const std::vector<SqlParam>& params = {}) override {
    // The statement that meets a lost connection throws; the next one finds the bad status and
    // reconnects here. Inside a transaction there is no reset: a new session would have lost the
    // earlier statements and would commit the remaining ones one by one.
    if (PQstatus(conn_) != CONNECTION_OK && !in_transaction_) PQreset(conn_);
    std::vector<std::string> text(params.size());
    // A null pointer is how libpq takes SQL NULL, so a nullptr_t parameter needs no branch below.
    // The digits of integers live in text, sized beforehand so the pointers hold until the call.
    std::vector<const char*> values(params.size(), nullptr);
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (std::holds_alternative<std::int64_t>(params[i])) {
        text[i] = std::to_string(std::get<std::int64_t>(params[i]));
        values[i] = text[i].c_str();
      } else if (std::holds_alternative<std::string>(params[i])) {
        values[i] = std::get<std::string>(params[i]).c_str();
      }
    }
    PGresult* res = PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                                 nullptr, nullptr, 0);
    ExecStatusType st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
      std::string why = res ? first_line(PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY))
                            : first_line(PQerrorMessage(conn_));
      PQclear(res);
      throw StoreError("postgresql: " + why);
    }
    SqlResult out;
    int rows = PQntuples(res), cols = PQnfields(res);
    out.rows.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
      SqlRow row(static_cast<std::size_t>(cols));
      for (int c = 0; c < cols; ++c) {
        if (PQgetisnull(res, r, c)) continue;
        row[static_cast<std::size_t>(c)] =
            std::string(PQgetvalue(res, r, c), static_cast<std::size_t>(PQgetlength(res, r, c)));
      }
      out.rows.push_back(std::move(row));
    }
    // Empty for commands that count no rows, such as BEGIN or CREATE TABLE. For a SELECT it is the
    // number of rows returned.
    const char* changed = PQcmdTuples(res);
    out.changed = (changed && *changed) ? std::stoll(changed) : 0;
    PQclear(res);
    return out;
  }

  void begin_write() override {
    run("BEGIN", {});
    in_transaction_ = true;
  }
  void commit() override {
    in_transaction_ = false;
    run("COMMIT", {});
  }
  void rollback() noexcept override {
    in_transaction_ = false;
    // On a dead connection there is nothing to send: the server drops an open transaction when its
    // session ends.
    if (PQstatus(conn_) != CONNECTION_OK) return;
    PQclear(PQexec(conn_, "ROLLBACK"));
  }

private:
  PGconn* conn_ = nullptr;
  bool in_transaction_ = false;
};

}  // namespace

std::unique_ptr<SqlConnection> open_postgres(const std::string& url) {
  return std::make_unique<PostgresConnection>(url);
}

}  // namespace accounts
