/*
 * Checks the stream configuration's defaults and the base classes of the device layer through
 * minimal derived types. Argument sets a caller's flag from its destructor, so a test can see that
 * deleting it through a BaseArgument pointer runs the derived destructor. FirstOperator overrides
 * only IsSupportedArgument and GetTypeString, so every other operation shows the base class
 * default. SecondOperator adds nothing and exists only as a second dynamic type for the hash
 * comparison. Invoker's Run returns a fixed 0.
 */
#include "zorb/stream_config.hpp"
#include "zorb/tensor_operation/gpu/device/device_base.hpp"

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

namespace {

using zorb::tensor_operation::device::BaseArgument;
using zorb::tensor_operation::device::BaseInvoker;
using zorb::tensor_operation::device::BaseOperator;

struct Argument : BaseArgument {
  explicit Argument(bool *destroyed) : mDestroyed(destroyed) {}
  ~Argument() override { *mDestroyed = true; }
  bool *mDestroyed;
};

struct FirstOperator : BaseOperator {
  bool IsSupportedArgument(const BaseArgument *) override { return true; }
  std::string GetTypeString() const override { return "FirstOperator"; }
};

// A distinct dynamic type with identical behaviour, so a differing hash text can only come from
// the type itself.
struct SecondOperator : FirstOperator {};

struct Invoker : BaseInvoker {
  float Run(const BaseArgument *, const StreamConfig &) override { return 0.0f; }
};

TEST(StreamConfigTest, Defaults) {
  const StreamConfig config{};
  EXPECT_EQ(config.stream_id_, nullptr);
  EXPECT_FALSE(config.time_kernel_);
  EXPECT_EQ(config.log_level_, 0);
  EXPECT_EQ(config.cold_niters_, 5);
  EXPECT_EQ(config.nrepeat_, 50);
  EXPECT_FALSE(config.flush_cache);
  EXPECT_EQ(config.rotating_count, 1);
}

TEST(BaseOperatorTest, DefaultsOfTheNonOverriddenOperations) {
  std::unique_ptr<BaseOperator> op = std::make_unique<FirstOperator>();
  EXPECT_EQ(op->GetInstanceString(), "");
  EXPECT_FALSE(op->GetObjectName().has_value());
  EXPECT_FALSE(op->GetTemplateInfo().has_value());
  EXPECT_EQ(op->GetTypeIdName(), typeid(FirstOperator).name());
  EXPECT_EQ(op->GetWorkSpaceSize(nullptr), 0u);
}

TEST(BaseOperatorTest, TypeIdHashCodeIsTheDynamicTypeHashInHex) {
  std::unique_ptr<BaseOperator> first = std::make_unique<FirstOperator>();
  std::unique_ptr<BaseOperator> again = std::make_unique<FirstOperator>();
  std::unique_ptr<BaseOperator> second = std::make_unique<SecondOperator>();
  const std::string text = first->GetTypeIdHashCode();
  EXPECT_EQ(text, again->GetTypeIdHashCode());
  EXPECT_NE(text, second->GetTypeIdHashCode());
  // Parsing the text back as base 16 must give exactly the typeid hash of the dynamic type, not of
  // the BaseOperator the pointer is declared as.
  EXPECT_EQ(std::stoull(text, nullptr, 16), typeid(FirstOperator).hash_code());
  EXPECT_EQ(std::stoull(second->GetTypeIdHashCode(), nullptr, 16),
            typeid(SecondOperator).hash_code());
  // Only lowercase hex digits, and no leading zero, so the text carries no prefix and no padding.
  EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(text.front(), '0');
}

TEST(BaseOperatorTest, WorkspacePointerAndOwnershipThroughBases) {
  bool destroyed = false;
  {
    std::unique_ptr<BaseArgument> arg = std::make_unique<Argument>(&destroyed);
    EXPECT_EQ(arg->p_workspace_, nullptr);
    FirstOperator op;
    int workspace = 0;
    op.SetWorkSpacePointer(arg.get(), &workspace, StreamConfig{});
    EXPECT_EQ(arg->p_workspace_, &workspace);
    op.SetWorkSpacePointer(arg.get(), nullptr, StreamConfig{});
    EXPECT_EQ(arg->p_workspace_, nullptr);
    // A null argument must be accepted; the test only requires that the call returns.
    op.SetWorkSpacePointer(nullptr, &workspace, StreamConfig{});
  }
  // The flag is checked after the block closes, when the unique_ptr has deleted the Argument
  // through its base type.
  EXPECT_TRUE(destroyed) << "deleting through the base runs the derived destructor";

  std::unique_ptr<BaseInvoker> invoker = std::make_unique<Invoker>();
  EXPECT_EQ(invoker->Run(nullptr, StreamConfig{}), 0.0f);
}

} // namespace
