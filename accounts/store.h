#pragma once
// The account store: every fact the service keeps, behind one interface with a
// SQLite and a PostgreSQL back end. Each call is atomic on its own, so several
// service processes on one PostgreSQL database (or one SQLite file) agree.
// Times are milliseconds since 1970 (wall clock: processes must agree on it).
// Secrets arrive here already hashed.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "accounts/sql.h"

namespace accounts {

struct StoreLocation {
  std::string sqlite_file;   // used when postgres_url is empty
  std::string postgres_url;
  int connections = 8;
};

class Store {
public:
  // Opens the connections and creates or migrates the schema. Throws StoreError.
  static std::unique_ptr<Store> open(const StoreLocation& where);

  // nullopt when the e-mail already has an account.
  std::optional<std::int64_t> create_account(const std::string& email, const std::string& password_hash,
                                             const std::string& display_name, std::int64_t now);
  struct Credentials {
    std::int64_t id = 0;
    std::string password_hash;
  };
  std::optional<Credentials> find_by_email(const std::string& email);

  // Also drops the account's expired tokens.
  void add_token(const std::string& token_hash, std::int64_t account, std::int64_t expires, std::int64_t now);
  // The token's account while it has not expired; an expired token is removed.
  std::optional<std::int64_t> token_account(const std::string& token_hash, std::int64_t now);
  bool delete_token(const std::string& token_hash);

  struct Progress {
    std::int64_t revision = 0;
    std::optional<std::string> document;  // compact JSON text; none before the first upload
  };
  Progress progress(std::int64_t account);
  // Stores the document only when the stored revision is `expected`; the new
  // revision, or nullopt when it had changed.
  std::optional<std::int64_t> put_progress(std::int64_t account, std::int64_t expected, const std::string& document);

  void add_ticket(const std::string& ticket_hash, std::int64_t account, std::int64_t expires, std::int64_t now);
  struct Player {
    std::int64_t id = 0;
    std::string name;
    std::int64_t revision = 0;
    std::string state;  // JSON object text
  };
  // Takes the ticket away whatever its age; the player only while it was valid.
  std::optional<Player> consume_ticket(const std::string& ticket_hash, std::int64_t now);

  struct SaveOutcome {
    std::int64_t revision = 0;  // the answer
    bool repeated = false;      // the save_id was the last one applied: nothing changed
    bool conflict = false;      // applied, but sent at another revision than the stored one
    std::int64_t stored = 0;    // the revision found before applying
  };
  // nullopt for an unknown account.
  std::optional<SaveOutcome> save_player(std::int64_t account, const std::string& save_id, std::int64_t revision,
                                         const std::string& state);

  // Sign-in limits, by subject ("email:..." or "address:...").
  bool signin_blocked(const std::vector<std::string>& subjects, std::int64_t now);
  // Counts a failure in the subject's window; the `limit`-th failure within
  // `window` blocks the subject for `block`.
  void record_signin_failure(const std::string& subject, std::int64_t limit, std::int64_t window,
                             std::int64_t block, std::int64_t now);
  void clear_signin_failures(const std::string& subject);

  Dialect dialect() const { return dialect_; }
  ~Store();

private:
  Store() = default;
  void migrate();
  template <class F>
  auto with(F&& f);
  template <class F>
  auto write(F&& f);

  Dialect dialect_ = Dialect::SQLite;
  std::mutex mutex_;
  std::condition_variable idle_cv_;
  std::vector<std::unique_ptr<SqlConnection>> idle_;
  std::mutex write_mutex_;
};

}  // namespace accounts
