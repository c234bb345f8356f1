// The operator, argument and invoker interfaces of the kernel framework.
//
// An operator describes one kernel and validates arguments for it, an
// argument holds one prepared call, an invoker runs it. Kernels derive from
// these and are owned through std::unique_ptr to the bases.
#ifndef ZORB_TENSOR_OPERATION_GPU_DEVICE_DEVICE_BASE_HPP
#define ZORB_TENSOR_OPERATION_GPU_DEVICE_DEVICE_BASE_HPP

#include <cstddef>
#include <optional>
#include <sstream>
#include <string>
#include <typeinfo>

#include "zorb/stream_config.hpp"

namespace zorb {
namespace tensor_operation {
namespace device {

struct BaseArgument {
  BaseArgument() = default;
  BaseArgument(const BaseArgument &) = default;
  BaseArgument &operator=(const BaseArgument &) = default;
  virtual ~BaseArgument() {}

  void *p_workspace_ = nullptr;
};

struct BaseInvoker {
  BaseInvoker() = default;
  BaseInvoker(const BaseInvoker &) = default;
  BaseInvoker &operator=(const BaseInvoker &) = default;

  // Runs the call that the argument prepares and returns its time; host
  // invokers return 0, and a negative value marks a failed run.
  virtual float Run(const BaseArgument *, const StreamConfig &) = 0;

  virtual ~BaseInvoker() {}
};

struct BaseOperator {
  BaseOperator() = default;
  BaseOperator(const BaseOperator &) = default;
  BaseOperator &operator=(const BaseOperator &) = default;

  virtual bool IsSupportedArgument(const BaseArgument *) = 0;

  // A readable kernel name.
  virtual std::string GetTypeString() const = 0;

  virtual std::string GetInstanceString() const { return ""; }

  virtual std::string GetTypeIdName() const { return typeid(*this).name(); }

  virtual std::optional<std::string> GetObjectName() const {
    return std::nullopt;
  }

  virtual std::optional<std::string> GetTemplateInfo() const {
    return std::nullopt;
  }

  // The identity of the kernel class: the type hash of the dynamic type in
  // lower-case hexadecimal without prefix or padding. Solutions read it back
  // as their uid, so the text must parse as exactly that number.
  virtual std::string GetTypeIdHashCode() const {
    std::ostringstream text;
    text << std::hex << typeid(*this).hash_code();
    return text.str();
  }

  virtual size_t GetWorkSpaceSize(const BaseArgument *) const { return 0; }

  // Hands the workspace to the argument; a null argument is ignored rather
  // than dereferenced.
  virtual void SetWorkSpacePointer(BaseArgument *p_arg, void *p_workspace,
                                   const StreamConfig &) const {
    if (p_arg != nullptr)
      p_arg->p_workspace_ = p_workspace;
  }

  virtual ~BaseOperator() {}
};

} // namespace device
} // namespace tensor_operation
} // namespace zorb

#endif // ZORB_TENSOR_OPERATION_GPU_DEVICE_DEVICE_BASE_HPP
