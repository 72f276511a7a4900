#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rq_standin/legacy_error_log.hpp"
#include "veldra/data/Array.hpp"
#include "veldra/vok/EntryPoints.hpp"

namespace pelgrin_host {

// What one entry-point call delivered through the host's callbacks.
struct CallResult {
  int outputCallbacks = 0;
  int errorCallbacks = 0;
  // The arrays the output callback passed, each with the host's own reference.
  std::vector<veldra::data::Array> outputs;
  // What the error callback passed (the last call's, if there were several).
  std::string errorText;
  std::string errorId;
  // The user errors that the array runtime's error routine received meanwhile.
  std::vector<rq_standin::LegacyError> userErrors;

  // Exactly one output callback and no error callback.
  bool ok() const { return outputCallbacks == 1 && errorCallbacks == 0; }

  // The identifier the host reports for a failure: the error callback's, or
  // where that is empty the error identifier of the user error raised during
  // the call; empty when neither exists.
  std::string identifier() const;
};

// The module file beside the running executable.
std::string defaultModulePath();

// A loaded module and one function object of it. Loading checks that the
// module was built for this host release and plug-in interface version.
class Host {
 public:
  // Loads the module and creates its function object; throws
  // std::runtime_error when either fails.
  explicit Host(const std::string& modulePath = defaultModulePath());
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  // Destroys the function object and unloads the module.
  ~Host();

  // One call with `outputSlots` output slots (also the declared size). The
  // inputs stay the caller's: the module gets a reference of its own to each.
  CallResult call(const std::vector<veldra::data::Array>& inputs, std::int32_t outputSlots);

  // The adapter with every argument under the caller's control; `function`
  // may be any veldra::vok::Function, the module's own by default.
  CallResult callAdapter(std::int32_t declaredOutputs, std::int32_t outputSlots,
                         const std::vector<veldra::data::Array>& inputs, void* function = nullptr);

  // The adapter with a raw input count and handle array, which the module
  // takes over.
  CallResult callAdapterRaw(std::int32_t declaredOutputs, std::int32_t outputSlots,
                            std::int32_t inputCount, void** inputHandles, void* function);

  // The creation and destruction entry points, observed through the error
  // callback. create() stores the new object (or null) in *function.
  CallResult create(void** function);
  CallResult destroy(void* function);

  // The version query's two values.
  void version(std::uint32_t* hostRelease, std::uint32_t* apiVersion) const;

  void* function() const { return function_; }

 private:
  void* library_ = nullptr;
  vokCreateVokFunctionFcn create_ = nullptr;
  vokDestroyVokFunctionFcn destroy_ = nullptr;
  vokFunctionAdapterFcn adapter_ = nullptr;
  vokfilerequiredapiversionFcn version_ = nullptr;
  void* function_ = nullptr;
};

}  // namespace pelgrin_host
