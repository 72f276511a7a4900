#ifndef PELGRIN_TESTS_CHECKPOINT_TEST_SUPPORT_H_
#define PELGRIN_TESTS_CHECKPOINT_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <typeinfo>

#include "checkpoint/checkpoint_reader.h"
#include "fixtures/open_files.h"

// Makes `folder` the working directory until the object goes.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& folder);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::string previous_;
};

// Text of the failing status when `path` is opened as a LevelDB table: the
// status of LevelDB's own open of the file when that fails, otherwise that of
// Table::Open with the file's length over a plain (not mapped) file; empty
// when it opens.
std::string tableOpenFailure(const std::string& path);

// Runs `action` and returns the what() of the exception of exactly type E
// that it throws; records a test failure for any other outcome.
template <class E, class Action>
std::string errorText(Action&& action) {
  try {
    action();
  } catch (const std::exception& e) {
    if (typeid(e) == typeid(E)) return e.what();
    ADD_FAILURE() << "expected " << typeid(E).name() << ", got " << typeid(e).name() << ": " << e.what();
    return "<other exception>";
  }
  ADD_FAILURE() << "expected " << typeid(E).name() << ", nothing thrown";
  return "<no exception>";
}

// Constructs a reader on `indexPath`, expecting it to fail with exactly an
// E; returns the exception's text and checks that nothing under `folder` is
// left open.
template <class E>
std::string openFailure(const std::string& indexPath, const std::string& folder) {
  const std::string text = errorText<E>([&] { CheckpointReader reader(indexPath); });
  EXPECT_EQ(fixtures::openFiles(folder).total(), 0) << "files left open after the failed open of " << indexPath;
  return text;
}

#endif  // PELGRIN_TESTS_CHECKPOINT_TEST_SUPPORT_H_
