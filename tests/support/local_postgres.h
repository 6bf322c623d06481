#pragma once
// A private PostgreSQL cluster for one test program or benchmark: its own folder
// under the temp folder, a free loopback port, its socket in that folder, found
// through `pg_config --bindir`. PostgreSQL refuses to run as root, so as root
// the cluster belongs to the "postgres" system user and its tools run as that
// user (runuser, an argument list).
#include <string>

namespace testing_support {

class LocalPostgres {
public:
  // durable = false turns fsync off (tests); a benchmark keeps it on.
  explicit LocalPostgres(bool durable = false);
  ~LocalPostgres();  // stops the cluster and removes its folder
  LocalPostgres(const LocalPostgres&) = delete;
  LocalPostgres& operator=(const LocalPostgres&) = delete;

  bool ok() const { return error_.empty(); }
  // Why the cluster did not start.
  const std::string& error() const { return error_; }
  int port() const { return port_; }
  // A connection URL for the database (created on first use of that name).
  std::string url(const std::string& database = "postgres") const;
  // Creates a database; false when it could not.
  bool create_database(const std::string& name);

private:
  bool start(bool durable);
  std::string tool(const std::string& name) const;

  std::string folder_, bindir_, error_;
  int port_ = 0;
  bool started_ = false;
  bool as_postgres_user_ = false;
};

}  // namespace testing_support
