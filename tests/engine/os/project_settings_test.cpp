/*
 * Checks the settings store through typed getters, which return the caller's fallback when a key
 * is missing or its value does not fit the type asked for, and through erase and reset.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/os/project_settings.h"

using engine::ProjectSettings;

TEST(ProjectSettings, ShipsTheFourDefaults) {
  ProjectSettings s;
  EXPECT_EQ(s.get_string("application/config/name"), "Vellmora");
  EXPECT_EQ(s.get_string("application/config/update_title"), "Vellmora");
  EXPECT_FALSE(s.get_string("application/config/version").empty());
  EXPECT_DOUBLE_EQ(s.get_real("physics/3d/default_gravity"), 9.8);
}

TEST(ProjectSettings, TypedReadsFallBackOnMissingOrMismatchedValues) {
  ProjectSettings s;
  s.set("a/int", std::int64_t{3});
  s.set("a/flag", true);
  s.set("a/nan", std::numeric_limits<double>::quiet_NaN());
  EXPECT_DOUBLE_EQ(s.get_real("a/int"), 3.0) << "an integer serves where a real is asked for";
  EXPECT_EQ(s.get_int("physics/3d/default_gravity", 7), 7) << "a real is not an integer";
  EXPECT_EQ(s.get_string("a/flag", "x"), "x");
  EXPECT_TRUE(s.get_bool("a/flag"));
  EXPECT_DOUBLE_EQ(s.get_real("a/nan", 1.5), 1.5) << "non-finite reals never leave the store";
  EXPECT_DOUBLE_EQ(s.get_real("missing", 2.5), 2.5);
  s.erase("a/int");
  EXPECT_FALSE(s.has("a/int"));
  s.set("physics/3d/default_gravity", 20.0);
  // Resetting does two things: it puts a changed default back, here 20.0 to 9.8, and drops keys
  // added since, such as a/flag.
  s.reset();
  EXPECT_DOUBLE_EQ(s.get_real("physics/3d/default_gravity"), 9.8);
  EXPECT_FALSE(s.has("a/flag"));
}
