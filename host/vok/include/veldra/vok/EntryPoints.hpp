#pragma once

#include <cstdint>

// The C interface between the host and a plug-in module: the callbacks that
// the host passes in and the four entry points that a module exports.
extern "C" {

// Receives a module's outputs: the number of slots and one array handle per
// slot. The handles are valid until the callback returns; the host takes a
// reference of its own on what it keeps.
typedef void (*vokOutputCallback)(std::int32_t count, void** handles);

// Receives a failure: its text and its identifier (empty when none), both
// valid until the callback returns.
typedef void (*vokErrorCallback)(const char* message, const char* identifier);

typedef void* (*vokCreateVokFunctionFcn)(vokErrorCallback onError);
typedef void (*vokDestroyVokFunctionFcn)(void* function, vokErrorCallback onError);
typedef void (*vokFunctionAdapterFcn)(std::int32_t declaredOutputs, std::int32_t outputSlots,
                                      std::int32_t inputCount, void** inputs, void* function,
                                      vokOutputCallback onOutputs, vokErrorCallback onError);
typedef void (*vokfilerequiredapiversionFcn)(std::uint32_t* hostRelease, std::uint32_t* apiVersion);

}

namespace veldra::vok {

// The plug-in interface version that modules of this interface report.
constexpr std::uint32_t kApiVersion = 0x08000000;

}  // namespace veldra::vok
