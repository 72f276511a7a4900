/*
 * Looks up the fixed text of a message in a small constant table, scanned from the top, and falls
 * back to a general sentence.
 */
#include "message_catalogue.h"

#include <cstring>

namespace foundation::detail {
namespace {

// Component and id together are the key, so one component may have several entries. The fields
// point to string literals, so a returned text outlives the identifier it was looked up with.
struct CatalogueEntry {
  const char* component;
  const char* id;
  const char* text;
};

// The messages of the components that this host knows.
constexpr CatalogueEntry catalogue[] = {
    {"tarn_cnn_dravolt:dra_volt", "SavedModelInvalid",
     "The file is not a valid TensorFlow SavedModel or checkpoint, or the requested "
     "checkpoint node holds no variable."},
    {"tarn_cnn_dravolt:dra_volt", "UnsupportedVariableDataType",
     "The checkpoint variable has a data type other than single or double precision."},
};

bool equals(const std::string& text, const char* literal) noexcept {
  return text.size() == std::strlen(literal) && text.compare(literal) == 0;
}

}  // namespace

const char* catalogueText(const resource_core::BaseMsgID& msgID) noexcept {
  for (const CatalogueEntry& entry : catalogue) {
    if (equals(msgID.component(), entry.component) && equals(msgID.id(), entry.id)) {
      return entry.text;
    }
  }
  // An unknown component or id ends here, so callers get a printable string and never null.
  return "An error occurred for which the message catalogue holds no text.";
}

}  // namespace foundation::detail
