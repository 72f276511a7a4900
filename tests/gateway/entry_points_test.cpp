/*
 * Calls the module's entry points through a Host and checks the CallResult: how many output and
 * error callbacks ran, the error text and id, and the outputs. The first tests query the version
 * and create or destroy a function implementation. The later ones hand callAdapter a
 * ScriptedFunction, whose callable plays the operator, with a declared output size, a slot count
 * and the inputs. Where release matters, a live count taken before the call is compared with one
 * taken after it.
 */
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/runner/host.h"
#include "host/runner/inputs.h"
#include "tests/gateway/scripted_function.h"
#include "veldra/data/ArrayBuilder.hpp"
#include "veldra/data/ArrayException.hpp"
#include "veldra/data/diagnostics.hpp"
#include "veldra/engine/Exception.hpp"
#include "vok_standin/function_impl.hpp"

using pelgrin_host::CallResult;
using pelgrin_host::Host;
using veldra::data::Array;
using veldra::data::ArrayBuilder;
using veldra::data::TypedArray;
using veldra::vok::ArgumentList;

namespace {

class EntryPoints : public ::testing::Test {
 protected:
  Host host;
};

// Writes slot 0 without looking at the size, so with no slots the indexing itself throws; the test
// without output slots relies on that.
void assignFirst(ArgumentList& outputs, ArgumentList&) {
  outputs[0] = ArrayBuilder().newScalar<double>(1.5);
}

}  // namespace

TEST_F(EntryPoints, VersionQueryGivesTheBuildsReleaseAndTheInterfaceVersion) {
  // Both start at 0, which the check of api rejects, so a version query that leaves api unwritten
  // fails.
  std::uint32_t release = 0;
  std::uint32_t api = 0;
  host.version(&release, &api);
  EXPECT_EQ(release, static_cast<std::uint32_t>(PELGRIN_HOST_RELEASE));
  EXPECT_EQ(api, 0x08000000u);
}

TEST_F(EntryPoints, CreateAndDestroyHandTheImplementationBack) {
  // Later counts are compared with this one, not with 0, so implementations already alive
  // elsewhere in the process do not disturb the test.
  const std::size_t before = vok_standin::liveFunctionImpls();
  void* function = nullptr;
  const CallResult created = host.create(&function);
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(created.errorCallbacks, 0);
  EXPECT_EQ(vok_standin::liveFunctionImpls(), before + 1);
  const CallResult destroyed = host.destroy(function);
  EXPECT_EQ(destroyed.errorCallbacks, 0);
  EXPECT_EQ(vok_standin::liveFunctionImpls(), before);
}

TEST_F(EntryPoints, DestroyingNullCallsNothing) {
  const CallResult destroyed = host.destroy(nullptr);
  EXPECT_EQ(destroyed.errorCallbacks, 0);
  EXPECT_EQ(destroyed.outputCallbacks, 0);
}

TEST_F(EntryPoints, CreationFailureIsReportedOnceAndReturnsNull) {
  vok_standin::failNextFunctionImpl();
  // Starts non-null so that the null check below proves create wrote to the pointer; the value is
  // only compared, never followed.
  void* function = reinterpret_cast<void*>(1);
  const CallResult created = host.create(&function);
  EXPECT_EQ(function, nullptr);
  EXPECT_EQ(created.errorCallbacks, 1);
  EXPECT_EQ(created.errorText, "The host cannot create a function implementation.");
  EXPECT_EQ(created.errorId, "");
}

TEST_F(EntryPoints, NoOutputSlotsGiveAnEmptyOutputCallback) {
  ScriptedFunction quiet([](ArgumentList&, ArgumentList&) {});
  const CallResult result = host.callAdapter(0, 0, {}, &quiet);
  EXPECT_TRUE(result.ok());
  EXPECT_TRUE(result.outputs.empty());

  ScriptedFunction assigning(assignFirst);
  // The operator throws on its first line, so the error replaces the output callback that the
  // quiet operator got.
  const CallResult failed = host.callAdapter(0, 0, {}, &assigning);
  EXPECT_EQ(failed.outputCallbacks, 0);
  EXPECT_EQ(failed.errorCallbacks, 1);
  EXPECT_EQ(failed.errorText, "ArgumentList index out of range.");
  EXPECT_EQ(failed.errorId, "");
}

TEST_F(EntryPoints, TheDeclaredSizeBoundsNothing) {
  // Declared larger than the slots: the slot past the last is out of range.
  ScriptedFunction pastTheEnd([](ArgumentList& outputs, ArgumentList&) {
    // The size reported is the declared 5, yet index 1 throws because only one slot exists: the
    // index is checked against the slots.
    EXPECT_EQ(outputs.size(), 5);
    outputs[1] = Array();
  });
  const CallResult larger = host.callAdapter(5, 1, {}, &pastTheEnd);
  EXPECT_EQ(larger.errorText, "ArgumentList index out of range.");
  EXPECT_EQ(larger.outputCallbacks, 0);

  // Declared smaller: every slot is reachable and reaches the host.
  ScriptedFunction third([](ArgumentList& outputs, ArgumentList&) {
    outputs[2] = ArrayBuilder().newScalar<double>(3.0);
  });
  const CallResult smaller = host.callAdapter(1, 3, {}, &third);
  // These assertions stop the test before outputs[2] is read from a vector that may be too short.
  ASSERT_TRUE(smaller.ok());
  ASSERT_EQ(smaller.outputs.size(), 3u);
  EXPECT_EQ(TypedArray<double>(smaller.outputs[2])[0], 3.0);
}

TEST_F(EntryPoints, AnUnassignedSlotPassesItsDefaultArray) {
  ScriptedFunction first(assignFirst);
  const CallResult result = host.callAdapter(2, 2, {}, &first);
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result.outputs.size(), 2u);
  EXPECT_EQ(TypedArray<double>(result.outputs[0])[0], 1.5);
  // Slot 1 was never written, yet it still counts as an output and arrives as a 0-by-0 double
  // array.
  EXPECT_EQ(result.outputs[1].getType(), veldra::data::ArrayType::DOUBLE);
  EXPECT_EQ(result.outputs[1].getDimensions(), (veldra::data::ArrayDims{0, 0}));
}

TEST_F(EntryPoints, AssignThenThrowReleasesEverythingAndReportsOnlyTheError) {
  const Array input = pelgrin_host::charArray("kept by the host");
  ScriptedFunction failing([](ArgumentList& outputs, ArgumentList& inputs) {
    EXPECT_EQ(inputs.size(), 1);
    // The slot holds this array when the exception leaves the operator, so unwinding has to
    // release it.
    outputs[0] = ArrayBuilder().newArray<float>({1000});
    throw std::runtime_error("after the assignment");
  });
  // Taken after the input is made, so the input is in both counts and an array left over from the
  // call shows as a difference.
  const std::size_t before = veldra::data::liveArrayCount();
  const CallResult result = host.callAdapter(3, 3, {input}, &failing);
  EXPECT_EQ(result.outputCallbacks, 0);
  EXPECT_EQ(result.errorCallbacks, 1);
  EXPECT_EQ(result.errorText, "after the assignment");
  EXPECT_EQ(veldra::data::liveArrayCount(), before);
  EXPECT_EQ(veldra::data::CharArray(input).asciiText(), "kept by the host");
}

TEST_F(EntryPoints, NegativeCountsAreReportedWithoutRunningTheOperator) {
  ScriptedFunction never([](ArgumentList&, ArgumentList&) {});
  // Each count is negative alone, then both are. The last row spells the smallest 32-bit value as
  // a subtraction because 2147483648 does not fit an int.
  const struct {
    std::int32_t outputSlots;
    std::int32_t inputCount;
  } cases[] = {{-1, 0}, {0, -1}, {-5, -5}, {1, -2147483647 - 1}};
  for (const auto& c : cases) {
    // The raw form takes the input count as a number; a list of inputs could not have a negative
    // length.
    const CallResult result = host.callAdapterRaw(c.outputSlots, c.outputSlots, c.inputCount,
                                                  nullptr, &never);
    EXPECT_EQ(result.errorCallbacks, 1) << c.outputSlots << " " << c.inputCount;
    EXPECT_EQ(result.outputCallbacks, 0);
    EXPECT_EQ(result.errorId, "");
    EXPECT_FALSE(result.errorText.empty());
  }
  EXPECT_EQ(never.calls, 0);
}

TEST_F(EntryPoints, EachKindOfExceptionIsReportedByItsRow) {
  struct Case {
    const char* name;
    // A callable lets each row throw its own type, including one that is no std::exception.
    std::function<void()> raise;
    const char* text;
    const char* identifier;
  };
  // Only the first row carries an identifier; the others must report an empty one. The int has no
  // message to pass on, so a fixed text is expected.
  const std::vector<Case> cases = {
      {"VELDRAException", [] { throw veldra::engine::VELDRAException("engine text", "a:b:c"); },
       "engine text", "a:b:c"},
      {"engine Exception", [] { throw veldra::engine::Exception("plain engine"); },
       "plain engine", ""},
      {"ArrayException", [] { throw veldra::data::detail::ArrayException("array text"); },
       "array text", ""},
      {"std::exception", [] { throw std::length_error("too long"); }, "too long", ""},
      {"foreign type", [] { throw 42; }, "Unknown exception thrown.", ""},
  };
  for (const Case& c : cases) {
    ScriptedFunction throwing([&c](ArgumentList&, ArgumentList&) { c.raise(); });
    const CallResult result = host.callAdapter(1, 1, {}, &throwing);
    EXPECT_EQ(result.errorCallbacks, 1) << c.name;
    EXPECT_EQ(result.outputCallbacks, 0) << c.name;
    EXPECT_EQ(result.errorText, c.text) << c.name;
    EXPECT_EQ(result.errorId, c.identifier) << c.name;
  }
}
