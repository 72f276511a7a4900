#pragma once

#include "veldra/vok/ArgumentList.hpp"

extern "C" {
// Hand out and take back the host's opaque implementation handle of one
// function object. vokGetFunctionImpl may throw.
void* vokGetFunctionImpl();
void vokDestroyFunctionImpl(void* impl);
}

namespace veldra::vok {

// Base of a plug-in module's function class. Holds only the host's opaque
// implementation handle, obtained at construction and handed back at
// destruction.
class Function {
 public:
  Function();
  Function(const Function&) = delete;
  Function& operator=(const Function&) = delete;
  virtual ~Function();

  // One call of the function: outputs first, inputs second. Does nothing here.
  virtual void operator()(ArgumentList outputs, ArgumentList inputs);

 private:
  void* impl_;
};

}  // namespace veldra::vok
