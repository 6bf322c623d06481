#pragma once
// The small SQL surface both store back ends speak: one connection, statements
// with bound parameters only, rows of text. Statements are written once with
// PostgreSQL's "$1" placeholders; the SQLite driver maps them to "?1".
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace accounts {

// A failure of the database itself (connection lost, disk full, ...). Its text
// never carries a parameter value.
class StoreError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

using SqlParam = std::variant<std::nullptr_t, std::int64_t, std::string>;
using SqlRow = std::vector<std::optional<std::string>>;

struct SqlResult {
  std::vector<SqlRow> rows;
  std::int64_t changed = 0;  // rows written by an INSERT, UPDATE or DELETE
};

enum class Dialect { SQLite, PostgreSQL };

class SqlConnection {
public:
  virtual ~SqlConnection() = default;
  virtual Dialect dialect() const = 0;
  // Runs one statement. Throws StoreError.
  virtual SqlResult run(const std::string& sql, const std::vector<SqlParam>& params = {}) = 0;
  // A transaction that takes the write lock at once (SQLite's BEGIN IMMEDIATE), so
  // two writers queue instead of failing on a lock upgrade.
  virtual void begin_write() = 0;
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;
};

// Opened connections; each throws StoreError with a one-line reason on failure.
std::unique_ptr<SqlConnection> open_sqlite(const std::string& file);
std::unique_ptr<SqlConnection> open_postgres(const std::string& url);

// Commits on commit(), rolls back when left any other way.
class WriteTransaction {
public:
  explicit WriteTransaction(SqlConnection& c) : c_(c) { c_.begin_write(); }
  ~WriteTransaction() {
    if (!done_) c_.rollback();
  }
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  void commit() {
    c_.commit();
    done_ = true;
  }

private:
  SqlConnection& c_;
  bool done_ = false;
};

}  // namespace accounts
