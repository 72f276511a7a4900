/*
 * Raises the two user errors through raiseError and checks what a handler receives: the class, the
 * identifier, the error id and the text. The identifiers and the exception copies are also tested
 * on their own, with the source destroyed before the copy is read. raiseError reports to an error
 * routine before the throw reaches the caller, and that routine keeps a log and can run a hook.
 * The log and the hook outlive a single test, so the fixture resets them around each one.
 */
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "gateway/user_errors.h"
#include "rq_standin/legacy_error_log.hpp"

using foundation::core::except::IException;
using foundation::core::except::IMsgIDException;
using foundation::core::except::IUserException;
using tarn_cnn_dravolt::dra_volt::SavedModelInvalid;
using tarn_cnn_dravolt::dra_volt::UnsupportedVariableDataType;

namespace {

// The log is cleared on both sides of a test, so an exact count such as one entry holds whatever
// ran earlier in the process. TearDown also runs after a failed ASSERT, so a hook that throws
// cannot leak into the next test.
class UserErrors : public ::testing::Test {
 protected:
  void SetUp() override { rq_standin::clearLegacyErrors(); }
  void TearDown() override {
    rq_standin::setLegacyErrorHook(nullptr);
    rq_standin::clearLegacyErrors();
  }
};

// Error is named by the caller and MsgID is deduced from the argument. The exception is returned
// by value, since the caught object dies with its handler. An exception of another class passes
// through and fails the calling test.
template <typename Error, typename MsgID>
Error caught(const MsgID& id) {
  try {
    raiseError(id);
  } catch (const Error& e) {
    return e;
  }
  // Reached only when raiseError comes back without throwing, which the calling test then reports
  // as an unexpected exception.
  throw std::logic_error("raiseError returned");
}

// Whether an exception of type Thrown, raised through raiseError, is caught
// by a handler for Handler.
template <typename Handler, typename MsgID>
bool caughtBy(const MsgID& id) {
  // The inner handler answers for Handler alone. Whatever it does not match goes on to the outer
  // catch and ends in false, so a mismatch is an answer and not a failed test.
  try {
    try {
      raiseError(id);
    } catch (const Handler&) {
      return true;
    }
  } catch (...) {
  }
  return false;
}

}  // namespace

TEST_F(UserErrors, IdentifiersNameTheirCatalogueMessage) {
  const SavedModelInvalid invalid;
  EXPECT_EQ(invalid.component(), "tarn_cnn_dravolt:dra_volt");
  EXPECT_EQ(invalid.id(), "SavedModelInvalid");
  // The length shows that a terminating NUL is not counted as part of the identifier.
  EXPECT_EQ(invalid.id().size(), 17u);
  EXPECT_TRUE(invalid.arguments().empty());
  const UnsupportedVariableDataType unsupported;
  EXPECT_EQ(unsupported.component(), "tarn_cnn_dravolt:dra_volt");
  EXPECT_EQ(unsupported.id(), "UnsupportedVariableDataType");
  EXPECT_EQ(unsupported.id().size(), 27u);

  // The original is freed before the copy is read, so a copy that merely pointed into the original
  // would not pass reliably.
  std::unique_ptr<SavedModelInvalid> source = std::make_unique<SavedModelInvalid>();
  SavedModelInvalid survivor(*source);
  source.reset();
  EXPECT_EQ(survivor.component(), "tarn_cnn_dravolt:dra_volt");
  EXPECT_EQ(survivor.id(), "SavedModelInvalid");
}

TEST_F(UserErrors, RaiseThrowsTheClassOfTheIdentifierWithItsErrorId) {
  const SavedModelInvalidError invalid = caught<SavedModelInvalidError>(SavedModelInvalid());
  EXPECT_EQ(invalid.GetMsgID().component(), "tarn_cnn_dravolt:dra_volt");
  EXPECT_EQ(invalid.GetMsgID().id(), "SavedModelInvalid");
  EXPECT_TRUE(invalid.GetMsgID().arguments().empty());
  // The error id is the component and the identifier joined by a colon.
  EXPECT_EQ(invalid.GetErrorId(), "tarn_cnn_dravolt:dra_volt:SavedModelInvalid");

  const UnsupportedVariableDataTypeError unsupported =
      caught<UnsupportedVariableDataTypeError>(UnsupportedVariableDataType());
  EXPECT_EQ(unsupported.GetMsgID().id(), "UnsupportedVariableDataType");
  EXPECT_EQ(unsupported.GetErrorId(), "tarn_cnn_dravolt:dra_volt:UnsupportedVariableDataType");
  EXPECT_STRNE(invalid.what(), unsupported.what());
}

TEST_F(UserErrors, TheErrorRoutineSeesTheFinishedExceptionFirst) {
  // If raiseError returned, the handler and its checks would be skipped in silence; this flag
  // makes that case fail.
  bool reachedAfterRaise = false;
  try {
    raiseError(SavedModelInvalid());
    reachedAfterRaise = true;
  } catch (const std::exception& e) {
    // An ASSERT, because entry 0 is read next. One entry, already there when the handler runs,
    // shows that the routine was called once and before the handler.
    ASSERT_EQ(rq_standin::legacyErrors().size(), 1u);
    const rq_standin::LegacyError& seen = rq_standin::legacyErrors()[0];
    EXPECT_EQ(seen.errorId, "tarn_cnn_dravolt:dra_volt:SavedModelInvalid");
    EXPECT_EQ(seen.text, e.what());
    EXPECT_TRUE(seen.hasMsgID);
    EXPECT_EQ(seen.component, "tarn_cnn_dravolt:dra_volt");
    EXPECT_EQ(seen.id, "SavedModelInvalid");
    EXPECT_EQ(seen.argumentCount, 0u);
  }
  EXPECT_FALSE(reachedAfterRaise);
}

TEST_F(UserErrors, AnErrorRoutineThatThrowsWins) {
  // The hook runs inside the error routine, so its exception leaves raiseError in place of the
  // user error.
  rq_standin::setLegacyErrorHook(
      [](const IUserException&) { throw std::logic_error("the host's own"); });
  bool reachedAfterRaise = false;
  try {
    raiseError(UnsupportedVariableDataType());
    reachedAfterRaise = true;
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "the host's own");
  } catch (...) {
    ADD_FAILURE() << "the user error came through";
  }
  EXPECT_FALSE(reachedAfterRaise);
  // The call is logged although the hook threw.
  EXPECT_EQ(rq_standin::legacyErrors().size(), 1u);
}

TEST_F(UserErrors, EveryBaseHandlerCatchesThemButNotRuntimeError) {
  const SavedModelInvalid id;
  EXPECT_TRUE(caughtBy<SavedModelInvalidError>(id));
  EXPECT_TRUE(caughtBy<IMsgIDException>(id));
  EXPECT_TRUE(caughtBy<IUserException>(id));
  EXPECT_TRUE(caughtBy<IException>(id));
  EXPECT_TRUE(caughtBy<boost::exception>(id));
  EXPECT_TRUE(caughtBy<boost::exception_detail::clone_base>(id));
  EXPECT_TRUE(caughtBy<std::exception>(id));
  EXPECT_FALSE(caughtBy<std::runtime_error>(id));
  // The two error classes are siblings: neither handler takes the other's exception.
  EXPECT_FALSE(caughtBy<UnsupportedVariableDataTypeError>(id));
  EXPECT_FALSE(caughtBy<SavedModelInvalidError>(UnsupportedVariableDataType()));

  try {
    raiseError(id);
  } catch (const std::exception& e) {
    // A cast to a reference throws std::bad_cast on a mismatch, so a wrong class fails the test
    // here.
    const auto& asClass = dynamic_cast<const SavedModelInvalidError&>(e);
    // These compare addresses, not characters: what() must give the same buffer through each base.
    EXPECT_EQ(e.what(), asClass.what());
    EXPECT_EQ(e.what(), static_cast<const IException&>(asClass).what());
    EXPECT_GT(std::string(e.what()).size(), 0u);
  }
}

TEST_F(UserErrors, CopiesClonesAndRethrowsKeepIdentifierAndErrorId) {
  auto source = std::make_unique<SavedModelInvalidError>(SavedModelInvalid());
  const SavedModelInvalidError copy(*source);
  source.reset();
  EXPECT_EQ(copy.GetMsgID().id(), "SavedModelInvalid");
  EXPECT_EQ(copy.GetErrorId(), "tarn_cnn_dravolt:dra_volt:SavedModelInvalid");

  // clone() returns a new heap object that the caller owns and must delete.
  const boost::exception_detail::clone_base* clone = copy.clone();
  const auto* asClass = dynamic_cast<const SavedModelInvalidError*>(clone);
  ASSERT_NE(asClass, nullptr);
  EXPECT_NE(static_cast<const void*>(asClass), static_cast<const void*>(&copy));
  EXPECT_EQ(asClass->GetErrorId(), copy.GetErrorId());
  EXPECT_EQ(asClass->GetMsgID().component(), copy.GetMsgID().component());
  delete clone;  // through the base: destroys and frees it once

  // A cast sideways from clone_base to std::exception, two bases of the same object; the delete
  // goes through the virtual destructor of std::exception.
  const std::exception* viaStd = dynamic_cast<const std::exception*>(copy.clone());
  ASSERT_NE(viaStd, nullptr);
  delete viaStd;

  try {
    copy.rethrow();
    FAIL() << "rethrow returned";
  } catch (const SavedModelInvalidError& thrown) {
    // rethrow throws a copy, so the address differs while the identifiers agree.
    EXPECT_NE(&thrown, &copy);
    EXPECT_EQ(thrown.GetErrorId(), copy.GetErrorId());
    EXPECT_EQ(thrown.GetMsgID().id(), copy.GetMsgID().id());
  }
  EXPECT_EQ(copy.GetErrorId(), "tarn_cnn_dravolt:dra_volt:SavedModelInvalid");
}
