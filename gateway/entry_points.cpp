// The module's four exported entry points. No exception leaves any of them:
// every failure ends in exactly one call of the host's error callback.
#include <cstdint>
#include <vector>

#include "gateway/array_run.h"
#include "gateway/report_exception.h"
#include "gateway/vok_function.h"
#include "veldra/vok/EntryPoints.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

// Exported under the plain name, on each platform the way its linker takes it
// (entry_points.map also lists them for the ELF build).
#if defined(_WIN32)
#define PELGRIN_EXPORT extern "C" __declspec(dllexport)
#else
#define PELGRIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

PELGRIN_EXPORT void* vokCreateVokFunction(vokErrorCallback onError) {
  try {
    veldra::vok::Function* function = new VokFunction;
    return function;
  } catch (...) {
    reportPluginException(onError);
    return nullptr;
  }
}

PELGRIN_EXPORT void vokDestroyVokFunction(void* function, vokErrorCallback onError) {
  if (function == nullptr) return;
  try {
    delete static_cast<veldra::vok::Function*>(function);
  } catch (...) {
    reportPluginException(onError);
  }
}

PELGRIN_EXPORT void vokFunctionAdapter(std::int32_t declaredOutputs, std::int32_t outputSlots,
                                       std::int32_t inputCount, void** inputHandles,
                                       void* function, vokOutputCallback onOutputs,
                                       vokErrorCallback onError) {
  // Released after the callbacks: outputs in slot order, then inputs.
  ArrayRun inputs;
  ArrayRun outputs;
  try {
    inputs.reserve(static_cast<std::size_t>(inputCount));
    for (std::int32_t i = 0; i < inputCount; ++i) {
      inputs.push_back(veldra::data::Array(inputHandles[i]));
    }
    outputs.reserve(static_cast<std::size_t>(outputSlots));
    for (std::int32_t i = 0; i < outputSlots; ++i) {
      outputs.push_back(veldra::data::Array());
    }

    static_cast<veldra::vok::Function*>(function)->operator()(
        veldra::vok::ArgumentList(outputs.begin(), outputs.end(), declaredOutputs),
        veldra::vok::ArgumentList(inputs.begin(), inputs.end(), inputCount));

    std::vector<void*> handles;
    handles.reserve(outputs.size());
    for (const veldra::data::Array& output : outputs) handles.push_back(output.handle());
    onOutputs(outputSlots, handles.data());
  } catch (...) {
    reportPluginException(onError);
  }
}

#ifndef PELGRIN_HOST_RELEASE
#error "PELGRIN_HOST_RELEASE must name the host release the module is built for"
#endif

PELGRIN_EXPORT void vokfilerequiredapiversion(std::uint32_t* hostRelease, std::uint32_t* apiVersion) {
  *hostRelease = PELGRIN_HOST_RELEASE;
  *apiVersion = veldra::vok::kApiVersion;
}

#ifdef _WIN32
// The module needs no per-thread attach or detach notifications.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}
#endif
