/*
 * Forks to run a test body apart from the test process and turns its wait status into a ChildEnd.
 * A failed fork or wait returns the defaults: neither exited nor timed out.
 */
#include "tests/support/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

namespace pelgrin_test {

std::string ChildEnd::describe() const {
  if (exited) return "exit " + std::to_string(code);
  if (timedOut) return "timed out";
  return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

ChildEnd runInChild(const std::function<int()>& body, unsigned seconds) {
  ChildEnd end;
  const pid_t child = fork();
  if (child < 0) return end;
  if (child == 0) {
    // The alarm's default action ends the child, however it is blocked.
    alarm(seconds);
    int code = 125;
    try {
      code = body();
    } catch (const std::exception&) {
      code = 124;
    }
    // Just the low eight bits reach the parent, so a body returning 256 reads as 0.
    _exit(code);
  }
  int status = 0;
  // A handled signal can interrupt the wait, which is then repeated.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return end;
  }
  if (WIFEXITED(status)) {
    end.exited = true;
    end.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
    end.timedOut = end.signal == SIGALRM;
  }
  return end;
}

}  // namespace pelgrin_test
