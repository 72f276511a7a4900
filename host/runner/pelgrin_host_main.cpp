// pelgrin-host: runs one command of the module through the stand-in host.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "host.h"
#include "inputs.h"
#include "result_json.h"
#include "veldra/data/CharArray.hpp"

namespace {

int usage() {
  std::cerr << "usage: pelgrin-host [--module FILE] saved_model PATH\n"
               "       pelgrin-host [--module FILE] checkpoint INDEX NODE\n"
               "  saved_model  prints the JSON text of the SavedModel file PATH\n"
               "  checkpoint   prints the values of node NODE of the checkpoint whose\n"
               "               index file is INDEX, as one line of JSON\n"
               "  --module     the module to load (default: pelgrin.so beside this program)\n";
  return 2;
}

// Reports a failed call as the host would show it; returns the exit status.
int reportFailure(const pelgrin_host::CallResult& result) {
  std::cerr << "error: " << result.errorText << "\n";
  const std::string identifier = result.identifier();
  if (!identifier.empty()) std::cerr << "identifier: " << identifier << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string modulePath = pelgrin_host::defaultModulePath();
  if (args.size() >= 2 && args[0] == "--module") {
    modulePath = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }

  std::vector<veldra::data::Array> inputs;
  std::int32_t outputSlots = 0;
  if (args.size() == 2 && args[0] == "saved_model") {
    inputs = {pelgrin_host::charArray(args[0]), pelgrin_host::charArray(args[1])};
    outputSlots = 1;
  } else if (args.size() == 3 && args[0] == "checkpoint") {
    // Read as the host's own number parser would: 2.9, -0.9, nan and inf
    // all reach the module as doubles.
    const char* text = args[2].c_str();
    char* end = nullptr;
    errno = 0;
    const double node = std::strtod(text, &end);
    if (end == text || *end != '\0') return usage();
    inputs = {pelgrin_host::charArray(args[0]), pelgrin_host::charArray(args[1]),
              pelgrin_host::doubleArray({node})};
    outputSlots = 2;
  } else {
    return usage();
  }

  try {
    pelgrin_host::Host host(modulePath);
    const pelgrin_host::CallResult result = host.call(inputs, outputSlots);
    if (!result.ok()) return reportFailure(result);
    if (args[0] == "saved_model") {
      std::cout << veldra::data::CharArray(result.outputs.at(0)).asciiText() << "\n";
    } else {
      std::cout << pelgrin_host::checkpointResultJson(result) << "\n";
    }
    return std::cout.flush() ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "pelgrin-host: " << e.what() << "\n";
    return 1;
  }
}
