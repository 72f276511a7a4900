// How deep the "saved_model" road lets messages nest, through Any values and
// without them, on a thread with the 1 MB stack that host threads have.
#include <string>

#include <gtest/gtest.h>

#include "fixtures/file_bytes.h"
#include "fixtures/saved_model_files.h"
#include "fixtures/temp_folder.h"
#include "host/runner/host.h"
#include "host/runner/inputs.h"
#include "tensorflow/core/protobuf/saved_model.pb.h"
#include "tests/json/json_support.h"
#include "tests/json/small_stack.h"
#include "veldra/data/CharArray.hpp"

namespace {

constexpr char kInvalidId[] = "tarn_cnn_dravolt:dra_volt:SavedModelInvalid";

// The Any that the chains end in: a TensorInfo { name: "x" }.
std::string innermostAny() {
  tensorflow::TensorInfo info;
  info.set_name("x");
  return json_test::wireOf(json_test::anyOf(info));
}

// The road's answer for `bytes` as a SavedModel file, called on a thread
// with a 1 MB stack: the JSON text, or the failure's identifier or text.
std::string answerOnSmallStack(const std::string& bytes) {
  fixtures::TempFolder dir;
  const std::string path = dir.file("model.pb");
  fixtures::writeFile(path, bytes);
  pelgrin_host::Host host;
  std::string answer;
  json_test::runOnStack(json_test::kSmallStack, [&] {
    const pelgrin_host::CallResult result =
        host.call({pelgrin_host::charArray("saved_model"), pelgrin_host::charArray(path)}, 1);
    if (result.ok()) {
      answer = veldra::data::CharArray(result.outputs.at(0)).asciiText();
    } else {
      answer = result.identifier().empty() ? result.errorText : result.identifier();
    }
  });
  return answer;
}

// Any values nest 3 levels below the SavedModel (meta_graphs, meta_info_def,
// any_info): a chain of `depth` Any values puts the innermost TensorInfo at
// depth 4 + depth.
TEST(NestingDepth, AnyValuesMayNestToTheParseLimitAndNoDeeper) {
  const std::string deepest = answerOnSmallStack(fixtures::anyChainSavedModel(96, innermostAny()));
  EXPECT_NE(deepest.find(R"("@type":"type.googleapis.com/tensorflow.TensorInfo","dtype":"DT_INVALID","name":"x"})"),
            std::string::npos)
      << deepest.substr(0, 200);
  EXPECT_EQ(answerOnSmallStack(fixtures::anyChainSavedModel(97, innermostAny())), kInvalidId);
}

TEST(NestingDepth, ADeepChainOfAnyValuesIsRefusedWithoutACrash) {
  const std::string chain = fixtures::anyChainSavedModel(12000, innermostAny());
  EXPECT_EQ(answerOnSmallStack(chain), kInvalidId);
  // And on this thread's own stack.
  fixtures::TempFolder dir;
  fixtures::writeFile(dir.file("chain.pb"), chain);
  pelgrin_host::Host host;
  const pelgrin_host::CallResult result =
      host.call({pelgrin_host::charArray("saved_model"), pelgrin_host::charArray(dir.file("chain.pb"))}, 1);
  EXPECT_EQ(result.identifier(), kInvalidId);
}

// SavedModel > MetaGraphDef > SavedObjectGraph > concrete_functions entry >
// SavedConcreteFunction > StructuredValue, then ListValue and StructuredValue
// in turn: a message at depth `depth` (at least 5) as the innermost.
std::string nestedStructuredValues(int depth) {
  std::string inner;  // the innermost message, empty
  for (int d = depth; d > 5; --d) {
    // At even depths a ListValue (values: 1), at odd ones a StructuredValue
    // (list_value: 51).
    inner = fixtures::lengthDelimited(d % 2 == 0 ? 51 : 1, inner);
  }
  const std::string function = fixtures::lengthDelimited(3, inner);  // canonicalized_input_signature
  const std::string entry = fixtures::lengthDelimited(1, "f") + fixtures::lengthDelimited(2, function);
  return fixtures::lengthDelimited(2, fixtures::lengthDelimited(7, fixtures::lengthDelimited(2, entry)));
}

TEST(NestingDepth, MessagesWithoutAnyValuesNestToTheParseLimit) {
  const std::string deepest = answerOnSmallStack(nestedStructuredValues(100));
  EXPECT_NE(deepest.find(R"({"list_value":{"values":[]}})"), std::string::npos) << deepest.substr(0, 300);
  EXPECT_EQ(answerOnSmallStack(nestedStructuredValues(101)), kInvalidId);
}

}  // namespace
