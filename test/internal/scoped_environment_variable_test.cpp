// The scoped environment variable: what the variable holds during an
// object's lifetime and after it, for every starting state.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "api_test_helpers.hpp"

namespace {

using mirelo_test::ScopedEnvironmentVariable;

constexpr const char *kVariable = "MIRELO_TEST_SCOPED_ENVIRONMENT_VARIABLE";
constexpr const char *kOtherVariable = "MIRELO_TEST_SCOPED_ENVIRONMENT_VARIABLE_OTHER";

// The variable's value, or nothing when it is not set (as opposed to set to
// the empty string).
std::optional<std::string> read(const char *name) {
  const char *value = std::getenv(name);
  if (!value)
    return std::nullopt;
  return std::string(value);
}

std::string describe(const std::optional<std::string> &value) {
  if (!value)
    return "unset";
  std::string text = "\"";
  text.append(*value).append("\"");
  return text;
}

void write(const char *name, const std::optional<std::string> &value) {
  if (value)
    ASSERT_EQ(setenv(name, value->c_str(), 1), 0);
  else
    ASSERT_EQ(unsetenv(name), 0);
}

// Starts each test with both variables unset and puts back what the process
// had, without relying on the class under test.
class ScopedEnvironmentVariableTest : public testing::Test {
protected:
  void SetUp() override {
    mSaved = read(kVariable);
    mSavedOther = read(kOtherVariable);
    unsetenv(kVariable);
    unsetenv(kOtherVariable);
  }
  void TearDown() override {
    write(kVariable, mSaved);
    write(kOtherVariable, mSavedOther);
  }

private:
  std::optional<std::string> mSaved;
  std::optional<std::string> mSavedOther;
};

// Every starting state (unset, set, set to empty) against every kind of
// value (text, null, empty): an empty previous value comes back as empty,
// not removed; an unset variable comes back unset, not empty; an empty new
// value sets the variable rather than removing it.
TEST_F(ScopedEnvironmentVariableTest, RestoresEveryStartingState) {
  const std::optional<std::string> starts[] = {std::nullopt, "previous", ""};
  const char *values[] = {"new", nullptr, ""};
  for (const std::optional<std::string> &start : starts) {
    for (const char *value : values) {
      SCOPED_TRACE(testing::Message() << "start " << describe(start) << ", value "
                                      << describe(value ? std::optional<std::string>(value)
                                                        : std::nullopt));
      ASSERT_NO_FATAL_FAILURE(write(kVariable, start));
      {
        ScopedEnvironmentVariable scoped(kVariable, value);
        EXPECT_EQ(read(kVariable),
                  value ? std::optional<std::string>(value) : std::nullopt);
      }
      EXPECT_EQ(read(kVariable), start);
    }
  }
}

// The inner value holds while both live; afterwards the variable is as it
// was before the outer one.
TEST_F(ScopedEnvironmentVariableTest, NestedObjectsUnwindToTheOutermostStart) {
  ASSERT_EQ(setenv(kVariable, "start", 1), 0);
  {
    ScopedEnvironmentVariable outer(kVariable, "outer");
    {
      ScopedEnvironmentVariable inner(kVariable, nullptr);
      EXPECT_EQ(read(kVariable), std::nullopt);
    }
    EXPECT_EQ(read(kVariable), "outer");
  }
  EXPECT_EQ(read(kVariable), "start");
}

// Objects on different variables restore each their own.
TEST_F(ScopedEnvironmentVariableTest, SeveralVariablesRestoreIndependently) {
  ASSERT_EQ(setenv(kOtherVariable, "other", 1), 0);
  {
    ScopedEnvironmentVariable first(kVariable, "first");
    ScopedEnvironmentVariable second(kOtherVariable, nullptr);
    EXPECT_EQ(read(kVariable), "first");
    EXPECT_EQ(read(kOtherVariable), std::nullopt);
  }
  EXPECT_EQ(read(kVariable), std::nullopt);
  EXPECT_EQ(read(kOtherVariable), "other");
}

// Whatever the test or the library writes in between is overwritten or
// removed at the end.
TEST_F(ScopedEnvironmentVariableTest, UndoesChangesMadeDuringTheLifetime) {
  {
    ScopedEnvironmentVariable scoped(kVariable, "scoped");
    ASSERT_EQ(setenv(kVariable, "changed", 1), 0);
  }
  EXPECT_EQ(read(kVariable), std::nullopt);

  ASSERT_EQ(setenv(kVariable, "start", 1), 0);
  {
    ScopedEnvironmentVariable scoped(kVariable, "scoped");
    ASSERT_EQ(unsetenv(kVariable), 0);
  }
  EXPECT_EQ(read(kVariable), "start");
}

// The object keeps copies: reusing the caller's buffers for the name and
// the value after construction changes neither the variable nor which
// variable is restored.
TEST_F(ScopedEnvironmentVariableTest, KeepsNoPointerIntoCallerMemory) {
  ASSERT_EQ(setenv(kVariable, "start", 1), 0);
  char name[64];
  char value[16];
  std::strcpy(name, kVariable);
  std::strcpy(value, "scoped");
  {
    ScopedEnvironmentVariable scoped(name, value);
    std::strcpy(name, kOtherVariable);
    std::strcpy(value, "reused");
    EXPECT_EQ(read(kVariable), "scoped");
  }
  EXPECT_EQ(read(kVariable), "start");
  EXPECT_EQ(read(kOtherVariable), std::nullopt);
}

} // namespace
