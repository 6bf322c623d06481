/*
 * Checks the rules behind the update check as plain static functions, with no scene and no
 * network: reading and comparing versions, judging links, picking a release and naming platforms,
 * plus the loopback rule for URLs. Most tests are tables whose SCOPED_TRACE names the failing row.
 * The rules build on one another, since picking a release depends on a readable version, an
 * accepted link and an exact title and platform.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/account_endpoint.h"
#include "services/update_service.h"

using game::UpdateService;

namespace {

const std::string kSite = UpdateService::website_origin();

engine::Json entry(const std::string& version, const std::string& url, const std::string& platform = "Linux",
                   const std::string& title = "Vellmora") {
  return engine::Json{{"title", title}, {"platform", platform}, {"version", version}, {"download_url", url}};
}

}  // namespace

TEST(UpdateService, VersionParts) {
  struct Row {
    const char* text;
    std::vector<std::uint32_t> parts;
  };
  // An empty list stands for a refused version. Three or four parts are accepted, after at most
  // one lowercase "v". A part may have nine digits, and 999999999 still fits 32 bits, while the
  // ten-digit row is refused.
  const Row rows[] = {
      {"1.2.3", {1, 2, 3}},
      {"v1.2.3", {1, 2, 3}},
      {"v1.2.3.0", {1, 2, 3, 0}},
      {"0.0.0", {0, 0, 0}},
      {"123456789.0.1", {123456789, 0, 1}},
      {"1.2", {}},
      {"1.2.3.4.5", {}},
      {"1.2.3-beta", {}},
      {"vv1.2.3", {}},
      {"1..3", {}},
      {"1.2.3.", {}},
      {"1234567890.0.0", {}},
      {" 1.2.3", {}},
      {"1.2.+3", {}},
      {"", {}},
      {"V1.2.3", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(UpdateService::version_parts(r.text), r.parts);
  }
}

TEST(UpdateService, IsNewer) {
  struct Row {
    const char* latest;
    const char* current;
    bool newer;
  };
  const Row rows[] = {
      {"1.2.10", "1.2.9", true},  {"1.2.9", "1.2.10", false}, {"1.2.3", "v1.2.3.0", false},
      {"v1.2.3.0", "1.2.3", false}, {"1.2.3.1", "1.2.3", true}, {"2.0.0", "1.99.99", true},
      {"1.2", "1.0.0", false},    {"1.3.0", "1.2", false},    {"1.3.0-beta", "1.2.0", false},
      {"v1.3.0", "1.2.0", true},  {"1.2.0", "1.2.0", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.latest) + " vs " + r.current);
    EXPECT_EQ(UpdateService::is_newer(r.latest, r.current), r.newer);
  }
}

TEST(UpdateService, TrustedUrl) {
  struct Row {
    std::string url;
    bool trusted;
  };
  // substr(5) cuts "https" off the origin and leaves "://" and the host, so the plain http row
  // differs in its scheme alone. The length rows count the whole URL: with an origin of 20
  // characters, 20 + 1 for the slash + 2027 letters make 2048, and one more letter is refused.
  const std::vector<Row> rows = {
      {kSite + "/downloads/vellmora-1.3.0.tar.gz", true},
      {kSite + "/", true},
      {kSite, false},                                                  // no path
      {kSite + ".evil.example/x", false},                              // another host sharing the prefix
      {"http" + kSite.substr(5) + "/x", false},                        // plain http
      {"https://other.example/x", false},
      {kSite + "/a b", false},
      {kSite + "/a\\b", false},
      {kSite + "/a\tb", false},
      {kSite + "/" + std::string(2048 - kSite.size() - 1, 'a'), true},   // exactly 2048
      {kSite + "/" + std::string(2048 - kSite.size(), 'a'), false},      // 2049
  };
  for (const Row& r : rows) {
    // Cut to 80 characters so the long rows do not flood the failure output.
    SCOPED_TRACE(r.url.substr(0, 80));
    EXPECT_EQ(UpdateService::trusted_url(r.url), r.trusted);
  }
}

TEST(UpdateService, SelectReleaseTakesTheFirstOfTheNewest) {
  const std::string link = kSite + "/downloads/linux.tar.gz";
  engine::Json catalog{{"releases", engine::Json::array({entry("1.4.0", link + "?a"), entry("1.4.0.0", link + "?b"),
                                                         entry("1.3.9", link + "?c")})}};
  auto chosen = UpdateService::select_release(catalog, "Vellmora", "Linux");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->version, "1.4.0");
  EXPECT_EQ(chosen->download_url, link + "?a");
}

TEST(UpdateService, SelectReleaseSkipsUntrustedWrongAndMalformedEntries) {
  const std::string good = kSite + "/downloads/ok.tar.gz";
  // The first entry is the only acceptable one and has the lowest version. The others that carry a
  // version claim a 9, so any that slipped through a filter would be chosen and change the result.
  // The numeric 9 must be skipped without an error, as must the entry that is a bare string.
  engine::Json releases = engine::Json::array({
      entry("1.0.0", good),
      entry("9.0.0", "https://other.example/x"),
      entry("9.0.0", "http" + kSite.substr(5) + "/x"),
      entry("9.0.0", kSite + "/" + std::string(2100, 'a')),
      entry("9.0.0", kSite + "/a b"),
      entry("9.0.0", kSite + "/a\\b"),
      entry("9.0.0", good, "linux"),             // platform is case-sensitive
      entry("9.0.0", good, "Linux", "Other"),    // another game
      entry("9.0", good),                        // not a version
      engine::Json{{"title", "Vellmora"}, {"platform", "Linux"}, {"version", 9}, {"download_url", good}},
      engine::Json("not an object"),
  });
  auto chosen = UpdateService::select_release(engine::Json{{"releases", releases}}, "Vellmora", "Linux");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->version, "1.0.0");

  // A catalogue of the wrong shape gives an empty result, the same as one with no match.
  EXPECT_FALSE(UpdateService::select_release(engine::Json::array(), "Vellmora", "Linux"));
  EXPECT_FALSE(UpdateService::select_release(engine::Json{{"releases", "x"}}, "Vellmora", "Linux"));
  EXPECT_FALSE(UpdateService::select_release(engine::Json{{"other", 1}}, "Vellmora", "Linux"));
}

TEST(UpdateService, PlatformNamesAndHelpTexts) {
  // The BSD names map to "Linux" because the catalogue's platform is compared exactly; a name
  // without a mapping, such as Haiku, passes through unchanged.
  EXPECT_EQ(UpdateService::platform_name_for("FreeBSD"), "Linux");
  EXPECT_EQ(UpdateService::platform_name_for("OpenBSD"), "Linux");
  EXPECT_EQ(UpdateService::platform_name_for("NetBSD"), "Linux");
  EXPECT_EQ(UpdateService::platform_name_for("Windows"), "Windows");
  EXPECT_EQ(UpdateService::platform_name_for("Haiku"), "Haiku");
  EXPECT_EQ(UpdateService::help_text("Android"),
            "Download the new APK and install it over this app. Android will ask you to confirm. Keep this app "
            "installed to preserve local saves.");
  EXPECT_EQ(UpdateService::help_text("Linux"),
            "Download the package for this device. Save your work and close this app before installing the new "
            "version.");
}

TEST(AccountEndpoint, LoopbackUrlsAreJudgedOnTheParsedUrl) {
  struct Row {
    const char* url;
    bool loopback;
  };
  const Row rows[] = {
      {"http://127.0.0.1:8080/apps/latest.json", true},
      {"http://localhost:1/", true},
      {"https://127.0.0.1:443", true},
      {"http://127.0.0.1/", false},                   // no explicit port
      {"http://127.0.0.1.evil.example:80/", false},
      {"http://127.0.0.1:80@evil.example:80/", false},  // user info
      {"http://user@127.0.0.1:80/", false},
      {"http://localhost:0/", false},
      {"http://localhost:65536/", false},
      {"http://localhost:8a/", false},
      {"ftp://127.0.0.1:21/", false},
      {"http://[::1]:80/", false},
      {"http://127.0.0.1:80/a b", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.url);
    EXPECT_EQ(game::is_loopback_url(r.url), r.loopback);
  }
}
