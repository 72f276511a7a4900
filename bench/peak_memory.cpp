#include "bench/peak_memory.h"

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace bench {
namespace {

// A field of /proc/self/status in kB; -1 when it cannot be read.
long statusKB(const char* field) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long value = -1;
  const std::size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
      value = std::strtol(line + length + 1, nullptr, 10);
      break;
    }
  }
  std::fclose(status);
  return value;
}

bool resetPeak() {
  std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
  if (refs == nullptr) return false;
  const bool written = std::fputs("5", refs) >= 0;
  return std::fclose(refs) == 0 && written;
}

// Runs in the child: the peak increase in bytes, or -1.
long long measureInChild(const std::function<void()>& warm, const std::function<void()>& run) {
  try {
    warm();
    // Free heap pages inherited from the parent are resident already; a call
    // that reuses them would add nothing to the resident size. Hand them
    // back first, so that every page the call touches counts.
    malloc_trim(0);
    if (!resetPeak()) return -1;
    const long before = statusKB("VmRSS");
    run();
    const long peak = statusKB("VmHWM");
    if (before < 0 || peak < 0) return -1;
    return static_cast<long long>(peak - before) * 1024;
  } catch (...) {
    return -1;
  }
}

}  // namespace

std::uint64_t peakMemory(const std::function<void()>& warm, const std::function<void()>& run) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) throw std::runtime_error("cannot make a pipe");
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    throw std::runtime_error("cannot fork");
  }
  if (child == 0) {
    close(pipeEnds[0]);
    const long long bytes = measureInChild(warm, run);
    const ssize_t written = write(pipeEnds[1], &bytes, sizeof bytes);
    // No destructors and no exit handlers: they belong to the parent.
    _exit(written == static_cast<ssize_t>(sizeof bytes) ? 0 : 1);
  }
  close(pipeEnds[1]);
  long long bytes = -1;
  const ssize_t got = read(pipeEnds[0], &bytes, sizeof bytes);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (got != static_cast<ssize_t>(sizeof bytes) || bytes < 0) {
    throw std::runtime_error("the peak-memory child reported nothing");
  }
  return static_cast<std::uint64_t>(bytes);
}

bool holdsInChild(const std::function<bool()>& check) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    bool holds = false;
    try {
      holds = check();
    } catch (...) {
    }
    std::fflush(stdout);
    _exit(holds ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace bench
