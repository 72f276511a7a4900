#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/runner/host.h"
#include "veldra/data/Array.hpp"

// What every fuzz target shares: the stand-in host with the module loaded,
// a private folder for the files an input becomes, and the check of the
// module's invariants after each call. Every failure here is a finding: it
// prints what broke and aborts, so that libFuzzer keeps the input.
namespace pelgrin_fuzz {

// The stand-in host with pelgrin.so (beside the fuzzer) loaded and its
// function object created, with the protocol-buffer runtime's logging off.
// Made on first use and kept until the process ends, since the module's
// coverage counters must stay mapped while the fuzzer runs. Call it from LLVMFuzzerInitialize so that the module loads
// before fuzzing starts.
pelgrin_host::Host& host();

// Path of `name` inside this process's own folder (a fixtures::TempFolder),
// made on first use under the temporary directory ($TMPDIR, else /tmp) and
// removed when the process exits normally.
std::string workFile(const std::string& name);

// The index that the checkpoint targets write and read: workFile("ckpt.index").
const std::string& checkpointIndexPath();

// fixtures::writeFile, with a file that cannot be written as a finding.
void writeFile(const std::string& path, const void* data, std::size_t size);

// Reports a finding: prints `what` and aborts, so that libFuzzer keeps the
// input.
[[noreturn]] void finding(const std::string& what);

// One call of the module through the host's adapter with `inputs` and
// `outputSlots` output slots (also the declared size). Afterwards, with the
// call's outputs dropped, it checks that exactly one of the two callbacks
// came, that the stand-in layer holds as many arrays as before the call, and
// that the process has as many file descriptors open and files mapped as
// before (fixtures::openFiles).
void checkedCall(const std::vector<veldra::data::Array>& inputs, std::int32_t outputSlots);

}  // namespace pelgrin_fuzz
