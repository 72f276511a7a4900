// pelgrin-host: runs one command of the module through the stand-in host.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "host/runner/host.h"
#include "host/runner/inputs.h"
#include "host/runner/result_json.h"
#include "veldra/data/CharArray.hpp"

namespace {

// Returns the exit status for a malformed command line, 2, which callers pass on; a command that
// was run and failed gives 1.
int usage() {
  std::cerr << "usage: pelgrin-host [--module FILE] saved_model PATH\n"
               "       pelgrin-host [--module FILE] checkpoint INDEX NODE\n"
               "       pelgrin-host [--module FILE] demo\n"
               "  saved_model  prints the JSON text of the SavedModel file PATH\n"
               "  checkpoint   prints the values of node NODE of the checkpoint whose\n"
               "               index file is INDEX, as one line of JSON\n"
               "  demo         runs both commands on the sample model beside this program\n"
               "  --module     the module to load (default: pelgrin.so beside this program)\n";
  return 2;
}

// Writes a failed call as the host would show it.
void writeFailure(std::ostream& out, const pelgrin_host::CallResult& result) {
  out << "error: " << result.errorText << "\n";
  // May be empty even for a failed call, in which case the line is left out.
  const std::string identifier = result.identifier();
  if (!identifier.empty()) out << "identifier: " << identifier << "\n";
}

// The sample model that the build writes beside this program.
std::string sampleDir() {
  const std::string module = pelgrin_host::defaultModulePath();
  // Based on the default module path, so the sample is sought beside this program even when
  // --module names a file elsewhere.
  return module.substr(0, module.rfind('/') + 1) + "sample_model";
}

// Calls both commands on the sample model and shows what came back. Its
// checkpoint's object graph has five nodes; node 5 names none.
int demo(pelgrin_host::Host& host) {
  const std::string dir = sampleDir();
  const std::string savedModel = dir + "/saved_model.pb";
  std::cout << "pelgrin(\"saved_model\", \"" << savedModel << "\")\n";
  const pelgrin_host::CallResult json =
      host.call({pelgrin_host::charArray("saved_model"), pelgrin_host::charArray(savedModel)}, 1);
  // Without the model's text the demo stops, whereas a failing node further down is only reported.
  if (!json.ok()) {
    writeFailure(std::cerr, json);
    return 1;
  }
  std::cout << veldra::data::CharArray(json.outputs.at(0)).asciiText() << "\n";

  const std::string index = dir + "/variables/variables.index";
  // Runs one past the last node, 4, so that the output also shows how a failed call looks.
  for (int node = 0; node <= 5; ++node) {
    std::cout << "\npelgrin(\"checkpoint\", \"" << index << "\", " << node << ")\n";
    const pelgrin_host::CallResult result =
        host.call({pelgrin_host::charArray("checkpoint"), pelgrin_host::charArray(index),
                   pelgrin_host::doubleArray({static_cast<double>(node)})},
                  2);
    if (result.ok()) {
      std::cout << pelgrin_host::checkpointResultJson(result) << "\n";
    } else {
      // Goes to standard output, in sequence with the other results, and does not affect the exit
      // status.
      writeFailure(std::cout, result);
    }
  }
  // Flushing first brings out a write error, such as a full disk, that buffering could still hide.
  return std::cout.flush() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string modulePath = pelgrin_host::defaultModulePath();
  // Needs the option and its value; a lone --module stays in the list and ends in the usage text.
  if (args.size() >= 2 && args[0] == "--module") {
    modulePath = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }

  std::vector<veldra::data::Array> inputs;
  std::int32_t outputSlots = 0;
  // The command line is checked and the inputs are built before the module is loaded, so a
  // malformed command gets the usage text even if the module is absent.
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
    // The first test rejects text with no number at its start, such as an empty argument; the
    // second rejects trailing characters, as in 3x.
    if (end == text || *end != '\0') return usage();
    inputs = {pelgrin_host::charArray(args[0]), pelgrin_host::charArray(args[1]),
              pelgrin_host::doubleArray({node})};
    outputSlots = 2;
  } else if (!(args.size() == 1 && args[0] == "demo")) {
    // Past this point args[0] is one of the three commands, which the branches below rely on.
    return usage();
  }

  try {
    // Throws when the module cannot be loaded or does not match this host; the handler below turns
    // that into status 1.
    pelgrin_host::Host host(modulePath);
    if (args[0] == "demo") return demo(host);
    // Declared after host, so the result's arrays are released before the module is unloaded.
    const pelgrin_host::CallResult result = host.call(inputs, outputSlots);
    if (!result.ok()) {
      writeFailure(std::cerr, result);
      return 1;
    }
    if (args[0] == "saved_model") {
      // ok() counts callbacks, not arrays, so at() covers a callback that delivered none: it
      // throws, and the handler below reports it.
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
