/*
 * Loads a plug-in module with dlopen, resolves its four entry points and calls them on behalf of a
 * host. The callbacks have no context argument, so a scoped collector points a thread-local
 * variable at the current CallResult, and the callbacks write there. When the scope ends, the
 * collector also moves the logged user errors into that result. A Host holds one function object
 * from construction until just before the module is unloaded.
 */
#include "host/runner/host.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <stdexcept>

namespace pelgrin_host {
namespace {

// The call whose callbacks are being collected; callbacks carry no context.
thread_local CallResult* collecting = nullptr;

// Runs only while a Collecting object is alive on the same thread, since it dereferences the
// pointer set there.
extern "C" void collectOutputs(std::int32_t count, void** handles) {
  ++collecting->outputCallbacks;
  for (std::int32_t i = 0; i < count; ++i) {
    collecting->outputs.push_back(veldra::data::Array::shared(handles[i]));
  }
}

extern "C" void collectError(const char* message, const char* identifier) {
  ++collecting->errorCallbacks;
  collecting->errorText = message;
  collecting->errorId = identifier;
}

// Collects the callbacks and user errors of one entry-point call.
class Collecting {
 public:
  explicit Collecting(CallResult& result) : result_(result) {
    // Drops errors left from before the call, which would otherwise be attributed to it.
    rq_standin::clearLegacyErrors();
    collecting = &result_;
  }
  ~Collecting() {
    // Resets to null and not to an earlier value, so collectors on one thread must not be nested.
    collecting = nullptr;
    // The assignment copies the log, so it must come before the clearing.
    result_.userErrors = rq_standin::legacyErrors();
    rq_standin::clearLegacyErrors();
  }

 private:
  CallResult& result_;
};

template <typename Fcn>
Fcn symbol(void* library, const char* name) {
  void* address = dlsym(library, name);
  if (address == nullptr) throw std::runtime_error(std::string("the module lacks ") + name);
  return reinterpret_cast<Fcn>(address);
}

std::string hex(std::uint32_t value) {
  // The longest text is 0x, eight digits and the terminator, 11 bytes in all; 42 gives 0x0000002A.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

}  // namespace

std::string CallResult::identifier() const {
  // The callback's identifier wins. Otherwise the oldest logged error with a non-empty identifier
  // supplies it.
  if (!errorId.empty()) return errorId;
  for (const rq_standin::LegacyError& error : userErrors) {
    if (!error.errorId.empty()) return error.errorId;
  }
  return "";
}

std::string defaultModulePath() {
  char exe[PATH_MAX];
  // readlink() writes no terminator, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0) return "pelgrin.so";
  std::string path(exe, static_cast<std::size_t>(length));
  // Keeps the directory with its slash: /opt/bin/tool gives /opt/bin/pelgrin.so. Without a slash,
  // npos + 1 wraps to 0 and the bare file name remains.
  return path.substr(0, path.rfind('/') + 1) + "pelgrin.so";
}

Host::Host(const std::string& modulePath) {
  // RTLD_NOW makes an unresolved function fail here and not in the middle of a later call;
  // RTLD_LOCAL keeps the module's symbols from resolving references in libraries loaded later.
  library_ = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) throw std::runtime_error(std::string("cannot load the module: ") + dlerror());
  try {
    create_ = symbol<vokCreateVokFunctionFcn>(library_, "vokCreateVokFunction");
    destroy_ = symbol<vokDestroyVokFunctionFcn>(library_, "vokDestroyVokFunction");
    adapter_ = symbol<vokFunctionAdapterFcn>(library_, "vokFunctionAdapter");
    version_ = symbol<vokfilerequiredapiversionFcn>(library_, "vokfilerequiredapiversion");
    std::uint32_t release = 0;
    std::uint32_t api = 0;
    // The versions are compared before the first create(), so no function object is made by a
    // module built for another interface.
    version(&release, &api);
    if (release != PELGRIN_HOST_RELEASE || api != veldra::vok::kApiVersion) {
      throw std::runtime_error("the module is built for host release " + hex(release) +
                               " and interface " + hex(api) + ", this host is release " +
                               hex(PELGRIN_HOST_RELEASE) + " with interface " +
                               hex(veldra::vok::kApiVersion));
    }
    CallResult created = create(&function_);
    if (function_ == nullptr) {
      throw std::runtime_error("the module cannot create its function: " + created.errorText);
    }
  } catch (...) {
    // A constructor that throws gets no destructor call, so the library has to be closed here.
    dlclose(library_);
    throw;
  }
}

Host::~Host() {
  // The destruction code lives in the module, so this must precede dlclose().
  destroy(function_);
  dlclose(library_);
}

CallResult Host::call(const std::vector<veldra::data::Array>& inputs, std::int32_t outputSlots) {
  return callAdapter(outputSlots, outputSlots, inputs);
}

CallResult Host::callAdapter(std::int32_t declaredOutputs, std::int32_t outputSlots,
                             const std::vector<veldra::data::Array>& inputs, void* function) {
  std::vector<void*> handles;
  handles.reserve(inputs.size());
  // Takes one new reference per input for the module to consume; the caller's arrays keep their
  // own.
  for (const veldra::data::Array& input : inputs) handles.push_back(input.newReference());
  // Null selects the host's own function object, so a null function can reach the adapter only
  // through callAdapterRaw().
  return callAdapterRaw(declaredOutputs, outputSlots, static_cast<std::int32_t>(handles.size()),
                        handles.data(), function != nullptr ? function : function_);
}

CallResult Host::callAdapterRaw(std::int32_t declaredOutputs, std::int32_t outputSlots,
                                std::int32_t inputCount, void** inputHandles, void* function) {
  CallResult result;
  {
    // The inner block matters: the collector's destructor fills in userErrors, and that has to
    // happen before the result is returned.
    Collecting collect(result);
    adapter_(declaredOutputs, outputSlots, inputCount, inputHandles, function, collectOutputs,
             collectError);
  }
  return result;
}

CallResult Host::create(void** function) {
  CallResult result;
  {
    Collecting collect(result);
    *function = create_(collectError);
  }
  return result;
}

CallResult Host::destroy(void* function) {
  CallResult result;
  {
    Collecting collect(result);
    destroy_(function, collectError);
  }
  return result;
}

void Host::version(std::uint32_t* hostRelease, std::uint32_t* apiVersion) const {
  version_(hostRelease, apiVersion);
}

}  // namespace pelgrin_host
