// pelgrin-make-model: writes the SavedModel files that measure the
// "saved_model" road's worst cases through pelgrin-host:
//   pelgrin-make-model empty-tensors COUNT PATH
//     one attr list of COUNT empty TensorProtos (2 bytes each on file)
//   pelgrin-make-model any-chain DEPTH PATH [PAYLOAD_BYTES]
//     meta_info_def.any_info as a chain of DEPTH Any values, each holding the
//     next, the innermost a TensorProto with PAYLOAD_BYTES of tensor_content
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <google/protobuf/any.pb.h>

#include "fixtures/bundle_writer.h"
#include "fixtures/file_bytes.h"
#include "fixtures/saved_model_files.h"
#include "tensorflow/core/framework/tensor.pb.h"

namespace {

int usage() {
  std::fputs("usage: pelgrin-make-model empty-tensors COUNT PATH\n"
             "       pelgrin-make-model any-chain DEPTH PATH [PAYLOAD_BYTES]\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string kind = argv[1];
  const unsigned long long count = std::strtoull(argv[2], nullptr, 10);
  const std::string path = argv[3];
  try {
    if (kind == "empty-tensors" && argc == 4) {
      fixtures::writeFile(path, fixtures::emptyTensorListSavedModel(count));
    } else if (kind == "any-chain" && argc <= 5) {
      tensorflow::TensorProto payload;
      payload.set_dtype(tensorflow::DT_UINT8);
      payload.set_tensor_content(std::string(argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 0, '\x5a'));
      google::protobuf::Any innermost;
      innermost.PackFrom(payload);
      fixtures::writeFile(path, fixtures::anyChainSavedModel(static_cast<int>(count), innermost.SerializeAsString()));
    } else {
      return usage();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pelgrin-make-model: %s\n", e.what());
    return 1;
  }
  return 0;
}
