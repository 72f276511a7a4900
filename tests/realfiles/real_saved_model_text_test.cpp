// Every SavedModel of tf-models/saved_models.tsv that the sheet lists as
// JSON, through the stand-in host, against the library printer's text of
// the same file: byte for byte the same.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/runner/host.h"
#include "host/runner/inputs.h"
#include "tensorflow/core/protobuf/saved_model.pb.h"
#include "tests/support/library_json.h"
#include "tests/support/tf_models.h"
#include "veldra/data/CharArray.hpp"

namespace {

// The files that the sheet says print as JSON.
std::vector<std::string> jsonFiles() {
  std::vector<std::string> files;
  std::ifstream sheet(pelgrin_test::tfModelsDir() + "/saved_models.tsv");
  std::string line;
  std::getline(sheet, line);  // column names
  while (std::getline(sheet, line)) {
    const std::size_t tab = line.find('\t');
    // All that follows the first tab must be "json", so a line with a further column is left out.
    if (tab != std::string::npos && line.substr(tab + 1) == "json") files.push_back(line.substr(0, tab));
  }
  return files;
}

class RealSavedModelText : public ::testing::TestWithParam<std::string> {};

TEST_P(RealSavedModelText, IsTheLibraryPrintersText) {
  const std::string path = pelgrin_test::tfModelsDir() + "/" + GetParam();
  tensorflow::SavedModel model;
  {
    // The inner block closes this stream before the host is given the same path.
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(model.ParseFromIstream(&in));
  }
  std::string expected;
  // The expected text comes from the message parsed here, independently of the host's own reading
  // of the file.
  ASSERT_TRUE(pelgrin_test::libraryJson(model, expected));

  pelgrin_host::Host host;
  const pelgrin_host::CallResult result =
      host.call({pelgrin_host::charArray("saved_model"), pelgrin_host::charArray(path)}, 1);
  ASSERT_TRUE(result.ok()) << result.errorText;
  const std::string text = veldra::data::CharArray(result.outputs.at(0)).asciiText();
  // Equal sizes are required first: the scan below has no bound of its own and relies on a
  // difference lying inside both texts.
  ASSERT_EQ(text.size(), expected.size());
  if (text != expected) {
    std::size_t at = 0;
    while (text[at] == expected[at]) ++at;
    // Shows 160 bytes around the difference, not the whole text: byte 200 gives a window from 120,
    // byte 30 one from 0.
    const std::size_t from = at < 80 ? 0 : at - 80;
    FAIL() << "first difference at byte " << at << ":\n  module:  " << text.substr(from, 160)
           << "\n  library: " << expected.substr(from, 160);
  }
}

std::string testName(const ::testing::TestParamInfo<std::string>& info) {
  return pelgrin_test::testNameOf(info.param);
}

INSTANTIATE_TEST_SUITE_P(TfModels, RealSavedModelText, ::testing::ValuesIn(jsonFiles()), testName);

// Catches a missing or emptied sheet, which would otherwise just leave the suite above without
// parameters.
TEST(RealSavedModelSheet, ListsTheModels) { EXPECT_GE(jsonFiles().size(), 20u); }

}  // namespace
