/*
 * Gives the fuzz targets one shared host, one temporary folder and a checked call that counts
 * arrays, descriptors and mappings on both sides of the module's work. Host and folder are
 * function-local statics, made on first use and shared afterwards. Standard exceptions from making
 * the folder, counting open files or writing a file end in finding(), which prints and aborts.
 * checkedCall() compares for equality, so a count that falls is reported as well as one that
 * rises.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include <google/protobuf/stubs/logging.h>

#include "fixtures/file_bytes.h"
#include "fixtures/open_files.h"
#include "fixtures/temp_folder.h"
#include "veldra/data/diagnostics.hpp"

namespace pelgrin_fuzz {
namespace {

// The work folder; removed with the static objects at a normal exit.
const fixtures::TempFolder& workFolder() {
  static const std::unique_ptr<const fixtures::TempFolder> folder = [] {
    try {
      return std::make_unique<const fixtures::TempFolder>();
    } catch (const std::exception& e) {
      // finding() does not return, so this path needs no value and the folder pointer is never
      // null.
      finding(e.what());
    }
  }();
  return *folder;
}

fixtures::OpenFiles openFiles() {
  try {
    return fixtures::openFiles();
  } catch (const std::exception& e) {
    finding(e.what());
  }
}

}  // namespace

void finding(const std::string& what) {
  std::fprintf(stderr, "pelgrin-fuzz: %s\n", what.c_str());
  std::abort();
}

pelgrin_host::Host& host() {
  // Never destroyed: unloading the module would unmap its coverage counters.
  static pelgrin_host::Host* const loaded = [] {
    // The protocol-buffer runtime logs every string field that is not UTF-8
    // to stderr; mutated inputs hold thousands a second.
    google::protobuf::SetLogHandler(nullptr);
    return new pelgrin_host::Host();
  }();
  return *loaded;
}

std::string workFile(const std::string& name) { return workFolder().file(name); }

const std::string& checkpointIndexPath() {
  static const std::string path = workFile("ckpt.index");
  return path;
}

void writeFile(const std::string& path, const void* data, std::size_t size) {
  try {
    fixtures::writeFile(path, data, size);
  } catch (const std::exception& e) {
    finding(e.what());
  }
}

void checkedCall(const std::vector<veldra::data::Array>& inputs, std::int32_t outputSlots) {
  const std::size_t arraysBefore = veldra::data::liveArrayCount();
  // The host should be loaded before this snapshot: host() is called only below, and a first load
  // there would put the module's own mapping into the second count.
  const fixtures::OpenFiles before = openFiles();
  {
    // The result lives in this inner block so that its output arrays are released before the
    // second count; otherwise they would be reported as left alive.
    const pelgrin_host::CallResult result = host().call(inputs, outputSlots);
    if (result.outputCallbacks + result.errorCallbacks != 1) {
      finding("the call made " + std::to_string(result.outputCallbacks) + " output and " +
              std::to_string(result.errorCallbacks) + " error callbacks (last error: " + result.errorText + ")");
    }
  }
  const std::size_t arrays = veldra::data::liveArrayCount();
  if (arrays != arraysBefore) {
    finding("the call left " + std::to_string(arrays - arraysBefore) + " array(s) alive");
  }
  const fixtures::OpenFiles after = openFiles();
  if (after.descriptors != before.descriptors) {
    finding("the call left " + std::to_string(after.descriptors - before.descriptors) + " file descriptor(s) open");
  }
  if (after.mappings != before.mappings) {
    finding("the call left " + std::to_string(after.mappings - before.mappings) + " file(s) mapped");
  }
}

}  // namespace pelgrin_fuzz
