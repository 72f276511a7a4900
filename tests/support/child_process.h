#pragma once

#include <functional>
#include <string>

namespace pelgrin_test {

// How a child process ended.
struct ChildEnd {
  bool exited = false;   // it returned or called exit
  int code = -1;         // its exit status, when it exited
  bool timedOut = false;  // it was still running at its deadline and was killed
  int signal = 0;        // the signal that ended it, when one did

  // "exit N", "timed out" or "signal N (NAME)", for test messages.
  std::string describe() const;
};

// Runs `body` in a forked child process and returns how the child ended;
// the child's exit status is what `body` returns. The child is killed when
// it runs longer than `seconds`, so a body that blocks for ever (an open()
// that waits for a FIFO's writer) or dies of a signal (SIGBUS from a mapped
// file that shrank) fails its test instead of hanging or ending the suite.
// The child ends with _exit: it runs no destructors or exit handlers of the
// parent's objects. Call it while the process has one thread.
ChildEnd runInChild(const std::function<int()>& body, unsigned seconds = 20);

}  // namespace pelgrin_test
