#include "gateway/report_exception.h"

#include <exception>
#include <string>

#include "veldra/Exception.hpp"
#include "veldra/engine/Exception.hpp"

void reportPluginException(vokErrorCallback onError) noexcept {
  // The first handler that matches decides; a VELDRAException is also an
  // engine exception and every host exception is also a std::exception.
  try {
    throw;
  } catch (const veldra::engine::VELDRAException& e) {
    std::string identifier;
    try {
      identifier = e.getMessageID();
    } catch (...) {
      // Out of memory for the copy: report the text without the identifier.
    }
    onError(e.what(), identifier.c_str());
  } catch (const veldra::engine::Exception& e) {
    onError(e.what(), "");
  } catch (const veldra::Exception& e) {
    onError(e.what(), "");
  } catch (const std::exception& e) {
    onError(e.what(), "");
  } catch (...) {
    onError("Unknown exception thrown.", "");
  }
}
