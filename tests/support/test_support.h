#pragma once
// Helpers shared by every test program.
#include <filesystem>
#include <string>

namespace testing_support {

// A fresh empty folder under the system temp folder, removed when the object dies.
class TempDir {
public:
  explicit TempDir(const std::string& tag = "vellmora-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

private:
  std::filesystem::path path_;
};

}  // namespace testing_support
