#include <gtest/gtest.h>

#include "veldra/data/diagnostics.hpp"
#include "vok_standin/function_impl.hpp"

namespace {

// Fails the test that has just ended if it left arrays or function
// implementations alive: every call must release what it made.
class LeakCheckListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    arraysBefore_ = veldra::data::liveArrayCount();
    implsBefore_ = vok_standin::liveFunctionImpls();
  }
  void OnTestEnd(const ::testing::TestInfo& info) override {
    const std::size_t arrays = veldra::data::liveArrayCount();
    const std::size_t impls = vok_standin::liveFunctionImpls();
    if (arrays != arraysBefore_ || impls != implsBefore_) {
      ADD_FAILURE_AT(info.file(), info.line())
          << info.test_suite_name() << "." << info.name() << " left " << arrays - arraysBefore_
          << " array(s) and " << impls - implsBefore_ << " function implementation(s) alive";
    }
  }

 private:
  std::size_t arraysBefore_ = 0;
  std::size_t implsBefore_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new LeakCheckListener);
  return RUN_ALL_TESTS();
}
