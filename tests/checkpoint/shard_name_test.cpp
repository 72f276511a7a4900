// Data-shard file names, formed from the index path and the shard count.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "checkpoint/checkpoint_reader.h"
#include "fixtures/bundle_writer.h"
#include "fixtures/temp_folder.h"
#include "tensorflow/core/framework/types.pb.h"
#include "tests/checkpoint/test_support.h"

namespace {

using fixtures::BundleWriter;
using fixtures::TempFolder;

// An index path relative to a fresh working directory, and the name that
// shard `shard` of `count` must get.
struct NameCase {
  const char* name;
  const char* indexPath;
  std::int32_t count;
  std::int32_t shard;
  const char* shardName;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ShardName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ShardName, IsThePathUpToItsLastDotAndTheNumbers) {
  const NameCase& c = GetParam();
  TempFolder folder;
  const WorkingDirectory cwd(folder.path());
  const std::filesystem::path parent = std::filesystem::path(c.indexPath).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);

  // The variable lies in the named shard, so a good read shows that this is
  // the file the reader opens; the graph lies in shard 0.
  BundleWriter writer;
  writer.header().set_num_shards(c.count);
  writer.addVariable("v", tensorflow::DT_FLOAT, {1}, "vvvv", c.shard);
  writer.write(c.indexPath);
  ASSERT_TRUE(std::filesystem::exists(c.shardName));

  CheckpointReader reader(c.indexPath);
  EXPECT_EQ(reader.shardFileName(c.shard), c.shardName);
  VariableData variable;
  ASSERT_TRUE(reader.readVariable(0, variable));
  EXPECT_EQ(std::string(variable.data.data(), variable.data.size()), "vvvv");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ShardName,
    ::testing::Values(
        NameCase{"OneShard", "variables/variables.index", 1, 0, "variables/variables.data-00000-of-00001"},
        NameCase{"LastDotOfSeveral", "runs/model.ckpt-1000.index", 2, 1, "runs/model.ckpt-1000.data-00001-of-00002"},
        NameCase{"DotInFolderOnly", "exports.old/ckpt", 1, 0, "exports.data-00000-of-00001"},
        NameCase{"NoDot", "ckptindex", 1, 0, ".data-00000-of-00001"},
        NameCase{"OnlyLeadingDot", ".index", 1, 0, ".data-00000-of-00001"},
        NameCase{"SixDigitCountFiveDigitShard", "model.index", 200000, 12, "model.data-00012-of-200000"},
        NameCase{"SixDigitCountAndShard", "model.index", 200000, 123456, "model.data-123456-of-200000"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
