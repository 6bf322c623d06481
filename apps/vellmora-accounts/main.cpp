// vellmora-accounts: the account service (accounts, cloud saves, online tickets
// and online state). See accounts/server.h.
#include <string>
#include <vector>

#include "accounts/server.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return accounts::run_service(args);
}
