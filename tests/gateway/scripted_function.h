#pragma once

#include <functional>

#include "veldra/vok/Function.hpp"

// A function object of the test's own, for adapter cases that the module's
// operator cannot produce: its body is whatever the test gives it.
class ScriptedFunction : public veldra::vok::Function {
 public:
  using Body = std::function<void(veldra::vok::ArgumentList&, veldra::vok::ArgumentList&)>;
  explicit ScriptedFunction(Body body) : body_(std::move(body)) {}

  void operator()(veldra::vok::ArgumentList outputs, veldra::vok::ArgumentList inputs) override {
    ++calls;
    body_(outputs, inputs);
  }

  int calls = 0;

 private:
  Body body_;
};
