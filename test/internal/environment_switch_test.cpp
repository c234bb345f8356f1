// Tests of the environment switch and of the environment read beneath it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "environment_switch.hpp"
#include "platform.hpp"
#include "scoped_environment_variable.hpp"

namespace {

constexpr const char* kVariable = "MIRELO_TEST_ENVIRONMENT_SWITCH";

// Starts every test with the variable unset and puts back what the process
// had before.
class EnvironmentSwitchTest : public testing::Test {
private:
  mirelo_test::ScopedEnvironmentVariable mUnset{kVariable, nullptr};
};

struct SwitchCase {
  const char* value;
  bool enabled;
};

// Only "1" and "ON" in any letter case switch on; nothing is trimmed.
const SwitchCase kSwitchCases[] = {
    {"1", true},      {"ON", true},     {"on", true},     {"On", true},     {"oN", true},
    {"0", false},     {"", false},      {"off", false},   {"OFF", false},   {"true", false},
    {"yes", false},   {"2", false},     {"01", false},    {"11", false},    {"1 ", false},
    {" 1", false},    {"ON ", false},   {" on", false},   {"O", false},     {"ONE", false},
    // Bytes above 0x7F, alone and beside the letters of "on".
    {"\xC3\xB6n", false}, {"o\xCEN", false}, {"\xFF", false}, {"\x80", false},
};

TEST_F(EnvironmentSwitchTest, ReadsTheValueTable) {
  for (const SwitchCase& c : kSwitchCases) {
    SCOPED_TRACE(testing::Message() << "value \"" << c.value << "\"");
    ASSERT_EQ(setenv(kVariable, c.value, 1), 0);
    EXPECT_EQ(mirelo::checkEnvironmentVariableEnabled(kVariable), c.enabled);
  }
}

TEST_F(EnvironmentSwitchTest, UnsetIsOff) {
  EXPECT_FALSE(mirelo::checkEnvironmentVariableEnabled(kVariable));
}

// Each call reads the environment anew.
TEST_F(EnvironmentSwitchTest, FollowsChangesBetweenCalls) {
  EXPECT_FALSE(mirelo::checkEnvironmentVariableEnabled(kVariable));
  ASSERT_EQ(setenv(kVariable, "1", 1), 0);
  EXPECT_TRUE(mirelo::checkEnvironmentVariableEnabled(kVariable));
  ASSERT_EQ(unsetenv(kVariable), 0);
  EXPECT_FALSE(mirelo::checkEnvironmentVariableEnabled(kVariable));
}

TEST_F(EnvironmentSwitchTest, ValueIsReadAsSet) {
  EXPECT_EQ(getEnvironmentVariable(kVariable), std::nullopt);

  ASSERT_EQ(setenv(kVariable, "", 1), 0);
  EXPECT_EQ(getEnvironmentVariable(kVariable), std::optional<std::string>(""));

  ASSERT_EQ(setenv(kVariable, " On\xC3\xB6 ", 1), 0);
  EXPECT_EQ(getEnvironmentVariable(kVariable), std::optional<std::string>(" On\xC3\xB6 "));
}

} // namespace
