// Every node of every checkpoint in tf-models/checkpoints.tsv, through the
// stand-in host, against the answers listed there: values bit for bit equal
// to the listed bytes of the shard, with the listed dimensions; the listed
// user error; or the listed failure text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/runner/host.h"
#include "host/runner/inputs.h"
#include "tests/support/tf_models.h"
#include "veldra/data/TypedArray.hpp"

namespace {

// The numeric fields hold sheet values only when outcome is "values"; on other rows they stay 0.
struct Row {
  std::string node;  // a number, or "*" when opening the index fails
  std::string outcome;
  std::string className;
  std::string dims;
  std::uint64_t ndims = 0;
  std::string shard;
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
};

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, separator)) fields.push_back(field);
  // getline yields no field after a final separator: "a\t" would give one field, and this adds the
  // empty second one.
  if (!line.empty() && line.back() == separator) fields.emplace_back();
  return fields;
}

// The sheet's rows grouped by index file.
std::map<std::string, std::vector<Row>> loadSheet() {
  std::map<std::string, std::vector<Row>> byIndex;
  std::ifstream sheet(pelgrin_test::tfModelsDir() + "/checkpoints.tsv");
  std::string line;
  std::getline(sheet, line);  // column names
  while (std::getline(sheet, line)) {
    std::vector<std::string> f = split(line, '\t');
    // Pads short lines with empty strings, so the fixed column indexes below stay in range.
    f.resize(10);
    Row row{f[1], f[2], f[3], f[4], 0, f[6], 0, 0};
    // stoull throws on empty text, so the numbers are converted only on rows that must have them.
    if (row.outcome == "values") {
      row.ndims = std::stoull(f[5]);
      row.offset = std::stoull(f[7]);
      row.bytes = std::stoull(f[8]);
    }
    byIndex[f[0]].push_back(row);
  }
  return byIndex;
}

// Parsed on first use and kept for the whole run, so references into the rows stay valid.
const std::map<std::string, std::vector<Row>>& sheet() {
  static const std::map<std::string, std::vector<Row>> rows = loadSheet();
  return rows;
}

std::vector<std::string> indexFiles() {
  std::vector<std::string> files;
  for (const auto& entry : sheet()) files.push_back(entry.first);
  return files;
}

std::string fileBytes(const std::string& path, std::uint64_t offset, std::uint64_t length) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string bytes(length, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(length));
  // A short read sets the stream's fail state and is reported here. ASSERT cannot be used in a
  // function that returns a value.
  EXPECT_TRUE(in) << "cannot read " << length << " bytes of " << path;
  return bytes;
}

// T must be the array's element type. Comparing raw bytes tells -0 from 0 and lets a NaN match
// itself, which == on the numbers would not.
template <typename T>
std::string storedBytes(const veldra::data::Array& array) {
  const veldra::data::TypedArray<T> values(array);
  return std::string(reinterpret_cast<const char*>(values.cbegin()),
                     values.getNumberOfElements() * sizeof(T));
}

std::string dimsText(const veldra::data::ArrayDims& dims) {
  std::string text;
  // Dimensions 2 and 3 give "2,3"; an empty list gives "".
  for (std::size_t i = 0; i < dims.size(); ++i) text += (i ? "," : "") + std::to_string(dims[i]);
  return text;
}

void check(pelgrin_host::Host& host, const std::string& index, const Row& row) {
  // With "*" the call fails at the index whichever node is asked for, so 0 fills the argument.
  const double node = row.node == "*" ? 0.0 : std::strtod(row.node.c_str(), nullptr);
  const std::string dir = pelgrin_test::tfModelsDir() + "/";
  const pelgrin_host::CallResult result =
      host.call({pelgrin_host::charArray("checkpoint"), pelgrin_host::charArray(dir + index),
                 pelgrin_host::doubleArray({node})},
                2);
  if (row.outcome == "values") {
    // A failed ASSERT leaves only check(), so the caller's loop goes on to the next row.
    ASSERT_TRUE(result.ok()) << result.errorText;
    const veldra::data::Array& values = result.outputs.at(0);
    EXPECT_EQ(dimsText(values.getDimensions()), row.dims);
    EXPECT_EQ(veldra::data::TypedArray<std::uint64_t>(result.outputs.at(1))[0], row.ndims);
    const std::string expected = fileBytes(dir + row.shard, row.offset, row.bytes);
    if (row.className == "single") {
      // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both byte strings on a mismatch.
      EXPECT_TRUE(storedBytes<float>(values) == expected) << "values differ";
    } else {
      ASSERT_EQ(row.className, "double");
      EXPECT_TRUE(storedBytes<double>(values) == expected) << "values differ";
    }
    return;
  }
  // From here the call must have failed: no output delivered and exactly one error raised.
  EXPECT_EQ(result.outputCallbacks, 0);
  EXPECT_EQ(result.errorCallbacks, 1);
  EXPECT_EQ(result.errorId, "");
  if (row.outcome.rfind("user:", 0) == 0) {
    // Dropping the five characters of "user:" leaves the last part of the identifier.
    EXPECT_EQ(result.identifier(), "tarn_cnn_dravolt:dra_volt:" + row.outcome.substr(5));
  } else if (row.outcome == "runtime:*") {
    // The wildcard accepts any non-empty text. It has to be tested before the general case, which
    // would take "*" as the literal message.
    EXPECT_TRUE(result.userErrors.empty());
    EXPECT_FALSE(result.errorText.empty());
  } else {
    // An outcome of an unknown kind fails here instead of being passed over.
    ASSERT_EQ(row.outcome.rfind("runtime:", 0), 0u) << row.outcome;
    EXPECT_TRUE(result.userErrors.empty());
    EXPECT_EQ(result.errorText, row.outcome.substr(8));
  }
}

class RealCheckpoint : public ::testing::TestWithParam<std::string> {};

TEST_P(RealCheckpoint, EveryNodeAnswersAsListed) {
  // One host serves all rows of an index, so calls that follow a failed one are exercised too.
  pelgrin_host::Host host;
  // at() finds its key because the parameters are the keys of this same map.
  for (const Row& row : sheet().at(GetParam())) {
    SCOPED_TRACE("node " + row.node);
    check(host, GetParam(), row);
  }
}

std::string testName(const ::testing::TestParamInfo<std::string>& info) {
  return pelgrin_test::testNameOf(info.param);
}

INSTANTIATE_TEST_SUITE_P(TfModels, RealCheckpoint, ::testing::ValuesIn(indexFiles()), testName);

// A sheet that cannot be opened reads as empty and yields no parameters; the count turns that into
// a failure.
TEST(RealCheckpointSheet, IsReadWhole) { EXPECT_GE(sheet().size(), 20u); }

}  // namespace
