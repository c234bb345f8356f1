// A program with a main of its own (here googletest's) that links the test
// configuration gets the test options registered all the same, and nothing
// of them is parsed.
#include <string>

#include <gtest/gtest.h>

#include "llvm/Support/CommandLine.h"

namespace {

// Taken by this file's static initialiser, before its tests register: the
// options must already be there, although the linker places this object
// ahead of the one that registers them.
const bool kOptionsRegisteredBeforeTests =
    llvm::cl::getRegisteredOptions(*llvm::cl::TopLevelSubCommand).count("y") != 0;

TEST(TestOptionRegistration, PrecedesTheProgramsOwnStaticInitialisers) {
  EXPECT_TRUE(kOptionsRegisteredBeforeTests);
}

TEST(TestOptionRegistration, HappensWithoutTheSharedMain) {
  auto &registered = llvm::cl::getRegisteredOptions(*llvm::cl::TopLevelSubCommand);
  for (const char *name : {"y", "o", "l", "v", "hot_runs", "cold_runs", "omit"}) {
    auto option = registered.find(name);
    ASSERT_NE(option, registered.end()) << name;
    ASSERT_EQ(option->second->Categories.size(), 1u) << name;
    EXPECT_EQ(std::string(option->second->Categories.front()->getName()), "Mirelo Options")
        << name;
  }
  EXPECT_EQ(std::string(registered.find("hot_runs")->second->HelpStr),
            "Specify number of benchmark runs to include in the timing");
}

} // namespace
