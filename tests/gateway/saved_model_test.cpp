/*
 * Runs the saved_model command through the host and checks the JSON text or the error that a file
 * gives. Most tests fill a SavedModel message, serialize it into a file of the temporary folder,
 * export it with exportJson() and judge the result with json() or expectInvalid(). Several tests
 * pin the order of the steps by which error wins: both inputs are converted, the command is
 * compared, the file is read, and only then is the output slot fetched.
 */
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/regular_file.h"
#include "fixtures/file_bytes.h"
#include "fixtures/temp_folder.h"
#include "host/runner/host.h"
#include "host/runner/inputs.h"
#include "tensorflow/core/protobuf/saved_model.pb.h"
#include "tests/support/child_process.h"
#include "veldra/data/CharArray.hpp"

using pelgrin_host::CallResult;
using pelgrin_host::charArray;
using pelgrin_host::doubleArray;
using veldra::data::Array;

namespace {

constexpr char kInvalidId[] = "tarn_cnn_dravolt:dra_volt:SavedModelInvalid";
// Both fields are printed though neither is set. The version is quoted because protobuf's JSON
// form writes 64-bit integers as strings.
constexpr char kEmptyJson[] = R"({"saved_model_schema_version":"0","meta_graphs":[]})";

class SavedModelCommand : public ::testing::Test {
 protected:
  // Writes `bytes` as a file of the test's folder and returns its path.
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = dir.file(name);
    fixtures::writeFile(path, bytes);
    return path;
  }

  CallResult exportJson(const std::string& path, int outputSlots = 1) {
    return host.call({charArray("saved_model"), charArray(path)}, outputSlots);
  }

  // The JSON text that a successful call returned.
  static std::string json(const CallResult& result) {
    // A function that returns a value cannot use ASSERT, so the failure is recorded here and the
    // next line returns early, before outputs[0] is touched. Two failed calls both give "", so
    // tests that compare two texts depend on this check to fail.
    EXPECT_TRUE(result.ok()) << result.errorText;
    if (!result.ok() || result.outputs.empty()) return "";
    return veldra::data::CharArray(result.outputs[0]).asciiText();
  }

  // Expects an error raised with an identifier: errorId stays empty while identifier() gives
  // kInvalidId. The ASSERT guards userErrors[0], but it leaves only this helper, and the calling
  // test goes on.
  static void expectInvalid(const CallResult& result) {
    EXPECT_EQ(result.outputCallbacks, 0);
    EXPECT_EQ(result.errorCallbacks, 1);
    EXPECT_EQ(result.errorId, "");
    EXPECT_EQ(result.identifier(), kInvalidId);
    ASSERT_EQ(result.userErrors.size(), 1u);
    EXPECT_EQ(result.errorText, result.userErrors[0].text);
  }

  pelgrin_host::Host host;
  fixtures::TempFolder dir;
};

std::string serialized(const tensorflow::SavedModel& model) {
  std::string bytes;
  EXPECT_TRUE(model.SerializeToString(&bytes));
  return bytes;
}

// Gives a model with one meta graph whose version string the caller picks, which lets a test plant
// a text of its choice in the output.
tensorflow::SavedModel modelWithVersion(const std::string& metaGraphVersion) {
  tensorflow::SavedModel model;
  model.set_saved_model_schema_version(1);
  model.add_meta_graphs()->mutable_meta_info_def()->set_meta_graph_version(metaGraphVersion);
  return model;
}

}  // namespace

TEST_F(SavedModelCommand, OnlyTheExactCommandsTakeARoad) {
  // An empty file is a valid SavedModel, so a near miss wrongly taken for saved_model would put
  // JSON in a slot and fail the element count below.
  const std::string path = file("model.pb", "");
  for (const char* command : {"Saved_model", "saved_model ", " saved_model", "saved_mode",
                              "saved_models", "", "Checkpoint", "checkpoint ", "checkpoin"}) {
    const CallResult result = host.call({charArray(command), charArray(path)}, 2);
    ASSERT_TRUE(result.ok()) << '"' << command << "\" " << result.errorText;
    // Both slots still hold their default, empty arrays.
    for (const Array& output : result.outputs) {
      EXPECT_EQ(output.getNumberOfElements(), 0u) << '"' << command << '"';
    }
  }
}

TEST_F(SavedModelCommand, BothInputsAreConvertedBeforeTheCommandIsLookedAt) {
  // The rows with the command "nothing" matter most: that command does nothing when both inputs
  // are good, so an error there shows that the inputs were converted first. In "caf\xE9" the last
  // byte is above 0x7F and so not ASCII.
  const struct {
    const char* name;
    std::vector<Array> inputs;
    const char* error;
  } cases[] = {
      {"no input", {}, "ArgumentList index out of range."},
      {"command only", {charArray("saved_model")}, "ArgumentList index out of range."},
      {"unknown command only", {charArray("nothing")}, "ArgumentList index out of range."},
      {"number as path", {charArray("nothing"), doubleArray({1})},
       "Can't convert the Array to this TypedArray"},
      {"number as command", {doubleArray({1}), charArray("x")},
       "Can't convert the Array to this TypedArray"},
      {"non-ASCII path", {charArray("nothing"), charArray("caf\xE9")},
       "Input data can only contain ASCII characters"},
  };
  for (const auto& c : cases) {
    const CallResult result = host.call(c.inputs, 1);
    EXPECT_EQ(result.errorCallbacks, 1) << c.name;
    EXPECT_EQ(result.outputCallbacks, 0) << c.name;
    EXPECT_EQ(result.errorText, c.error) << c.name;
    EXPECT_EQ(result.identifier(), "") << c.name;
  }
}

TEST_F(SavedModelCommand, AnEmptyFileIsASavedModelWithEveryFieldAtItsDefault) {
  EXPECT_EQ(json(exportJson(file("empty.pb", ""))), kEmptyJson);
}

TEST_F(SavedModelCommand, PrintsEveryFieldCompactlyUnderItsSchemaName) {
  tensorflow::SavedModel model = modelWithVersion("v1");
  tensorflow::MetaGraphDef& graph = *model.mutable_meta_graphs(0);
  graph.mutable_meta_info_def()->add_tags("serve");
  tensorflow::NodeDef& node = *graph.mutable_graph_def()->add_node();
  node.set_name("c");
  tensorflow::TensorProto& tensor = *(*node.mutable_attr())["value"].mutable_tensor();
  tensor.set_dtype(tensorflow::DT_FLOAT);
  // The length is given because the first byte is a NUL, which would end a C string. JSON carries
  // bytes as base64: 00 FF 10 splits into the 6-bit values 0, 15, 60 and 16, which are A, P, 8 and
  // Q.
  tensor.set_tensor_content(std::string("\x00\xff\x10", 3));

  const std::string text = json(exportJson(file("model.pb", serialized(model))));
  // Searching the whole text works because no string put in the model contains white space.
  EXPECT_EQ(text.find_first_of(" \n\t"), std::string::npos);
  for (const char* expected : {R"({"saved_model_schema_version":"1","meta_graphs":[{)",
                               R"("meta_graph_version":"v1")", R"("tags":["serve"])",
                               R"("dtype":"DT_FLOAT")", R"("tensor_content":"AP8Q")"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
  // Defaults of primitive fields are printed too.
  EXPECT_NE(text.find(R"("stripped_default_attrs":false)"), std::string::npos);
}

TEST_F(SavedModelCommand, OneFileAlwaysGivesOneTextWithMapEntriesInKeyOrder) {
  tensorflow::SavedModel model = modelWithVersion("v1");
  // A map of the model itself, and one nested in a graph node.
  auto& collections = *model.mutable_meta_graphs(0)->mutable_collection_def();
  // Keys go in from 149 down to 100, the reverse of the order expected in the text. All have three
  // digits, so text order and number order agree. The bare index expression is enough to create an
  // entry.
  for (int i = 49; i >= 0; --i) collections["key" + std::to_string(100 + i)];
  auto& attributes = *model.mutable_meta_graphs(0)->mutable_graph_def()->add_node()->mutable_attr();
  for (int i = 49; i >= 0; --i) attributes["attr" + std::to_string(100 + i)].set_i(i);
  const std::string path = file("maps.pb", serialized(model));
  const std::string first = json(exportJson(path));
  // Protobuf leaves the iteration order of a map unspecified, so one matching call would prove
  // little.
  for (int call = 0; call < 5; ++call) EXPECT_EQ(json(exportJson(path)), first);
  for (const char* prefix : {"key", "attr"}) {
    std::size_t previous = 0;
    for (int i = 0; i < 50; ++i) {
      // The quotes and the colon make this match a whole key. Each position must lie beyond the
      // previous one, which proves ascending order.
      const std::size_t at = first.find("\"" + std::string(prefix) + std::to_string(100 + i) + "\":");
      ASSERT_NE(at, std::string::npos) << prefix << i;
      EXPECT_GT(at, previous) << prefix << i;
      previous = at;
    }
  }
}

TEST_F(SavedModelCommand, FieldsOfANewerSchemaAreAcceptedAndLeftOut) {
  // A protobuf tag is the field number times 8 plus the wire type: 0x78 is 120 = 15 * 8 + 0, and
  // C2 0C is 66 + 12 * 128 = 1602 = 200 * 8 + 2.
  const std::string known = serialized(modelWithVersion("v1"));
  // Field 15 (varint 7) in SavedModel, and field 200 (length-delimited) there too.
  const std::string newer = known + std::string("\x78\x07", 2) + std::string("\xC2\x0C\x02hi", 5);
  EXPECT_EQ(json(exportJson(file("newer.pb", newer))), json(exportJson(file("known.pb", known))));
}

TEST_F(SavedModelCommand, FilesThatAreNoSavedModelRaiseSavedModelInvalid) {
  const std::string good = serialized(modelWithVersion("v1"));
  // meta_graphs { meta_info_def { meta_graph_version: "\xff" } }: not UTF-8.
  const std::string badUtf8("\x12\x05\x0a\x03\x0a\x01\xff", 7);
  // The file cut short ends inside meta_graphs, whose length prefix then promises one byte more
  // than the file has.
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"empty path", ""},
      {"missing file", dir.file("missing.pb")},
      {"folder", dir.path()},
      {"text", file("text.pb", "saved_model_schema_version: 1\n")},
      {"cut short", file("short.pb", good.substr(0, good.size() - 1))},
      {"invalid UTF-8", file("utf8.pb", badUtf8)},
  };
  for (const auto& c : cases) {
    // expectInvalid() does not know the case, so the trace adds its name to a failure.
    SCOPED_TRACE(c.name);
    expectInvalid(exportJson(c.path));
  }
}

// Only a regular file is read: what is not one does not open, at once, and
// a path is taken whole, NULs included, never as the text before a NUL.
TEST_F(SavedModelCommand, PathsThatNameNoRegularFileRaiseSavedModelInvalidAtOnce) {
  const std::string model = file("m.pb", serialized(modelWithVersion("v1")));
  // Shows that the file exports under its own path, so the two paths with a NUL below fail because
  // of the path and not the content.
  ASSERT_TRUE(exportJson(model).ok());
  const std::string fifo = dir.file("fifo.pb");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/null"), std::string("/dev/zero"),
                                  model + std::string(1, '\0') + ".txt", model + std::string(1, '\0')}) {
    // In a child: an open that waits for the FIFO's writer, or a read of a
    // device without end, fails the test instead of hanging it.
    const pelgrin_test::ChildEnd end = pelgrin_test::runInChild([&] {
      // A check that fails in the child would not reach this process, so the outcome travels as
      // the exit code: 0 only for exactly one error with the expected identifier.
      const CallResult result = exportJson(path);
      return result.errorCallbacks == 1 && result.identifier() == kInvalidId ? 0 : 1;
    }, 10);
    EXPECT_TRUE(end.exited && end.code == 0) << files::shownPath(path) << ": " << end.describe();
  }
}

TEST_F(SavedModelCommand, AnAccentedLetterCannotBecomeAHostText) {
  // C3 A9 is valid UTF-8, so the file parses; the error is the one for text that is not ASCII, and
  // it carries no identifier.
  const CallResult result = exportJson(file("accent.pb", serialized(modelWithVersion("caf\xC3\xA9"))));
  EXPECT_EQ(result.outputCallbacks, 0);
  EXPECT_EQ(result.errorText, "Input data can only contain ASCII characters");
  EXPECT_EQ(result.identifier(), "");
}

TEST_F(SavedModelCommand, AnAnyOfAnUnknownTypeIsRefusedNotPrintedInPart) {
  tensorflow::SavedModel known = modelWithVersion("v1");
  google::protobuf::Any& any = *known.mutable_meta_graphs(0)->mutable_meta_info_def()->mutable_any_info();
  tensorflow::TensorShapeProto shape;
  shape.add_dim()->set_size(3);
  any.PackFrom(shape);
  const std::string text = json(exportJson(file("known-any.pb", serialized(known))));
  EXPECT_NE(text.find(R"("any_info":{"@type":"type.googleapis.com/tensorflow.TensorShapeProto")"),
            std::string::npos);

  // Only the type name changes and the packed bytes stay. The reference points into the model, so
  // serializing it again picks up the new name. With no such type to look up, the whole call must
  // fail without an output.
  any.set_type_url("type.googleapis.com/not.a.compiled.Message");
  expectInvalid(exportJson(file("unknown-any.pb", serialized(known))));
}

TEST_F(SavedModelCommand, AThirdInputIsIgnored) {
  // The third input is a number, which would fail if it were converted to text as the first two
  // are.
  const CallResult result =
      host.call({charArray("saved_model"), charArray(file("e.pb", "")), doubleArray({7})}, 1);
  EXPECT_EQ(json(result), kEmptyJson);
}

TEST_F(SavedModelCommand, WithoutAnOutputSlotTheFileIsReadBeforeTheSlotIsFetched) {
  // With a good file the missing slot is the error; with a missing file, below, SavedModelInvalid
  // wins, so the reading comes first.
  const CallResult noSlot = exportJson(file("e.pb", ""), 0);
  EXPECT_EQ(noSlot.errorText, "ArgumentList index out of range.");
  EXPECT_EQ(noSlot.identifier(), "");
  // A file that fails to parse fails first.
  expectInvalid(exportJson(dir.file("missing.pb"), 0));
}
