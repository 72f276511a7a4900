#pragma once

#include <string>

#include "resource_core/BaseMsgID.hpp"

// The module's two message identifiers. Each names one message of the host's
// catalogue under the component "tarn_cnn_dravolt:dra_volt" and carries no
// message arguments.
namespace tarn_cnn_dravolt::dra_volt {

// A SavedModel that cannot be opened or parsed, or a checkpoint node that
// holds no readable variable.
class SavedModelInvalid : public resource_core::BaseMsgID {
 public:
  SavedModelInvalid()
      : resource_core::BaseMsgID(std::string("tarn_cnn_dravolt:dra_volt"),
                                 std::string("SavedModelInvalid")) {}
};

// A checkpoint variable whose data type is neither float nor double.
class UnsupportedVariableDataType : public resource_core::BaseMsgID {
 public:
  UnsupportedVariableDataType()
      : resource_core::BaseMsgID(std::string("tarn_cnn_dravolt:dra_volt"),
                                 std::string("UnsupportedVariableDataType")) {}
};

}  // namespace tarn_cnn_dravolt::dra_volt
