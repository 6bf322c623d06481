#pragma once
// The whole service process: options, store, HTTP(S) server, signals.
#include <string>
#include <vector>

namespace accounts {

// Runs until SIGTERM or SIGINT; 0 after a clean stop, 1 when start-up fails
// (with one line on standard error).
int run_service(const std::vector<std::string>& args);

// Worker threads: one per kept-alive connection, for 50 clients and some spare.
inline constexpr int kHttpWorkers = 64;
// Store connections shared by the workers. SQLite writes one at a time anyway;
// PostgreSQL serves more at once (two processes stay within its default limit of
// 100 connections).
inline constexpr int kSqliteConnections = 16;
inline constexpr int kPostgresConnections = 32;

}  // namespace accounts
