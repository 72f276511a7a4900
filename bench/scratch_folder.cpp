#include "bench/scratch_folder.h"

#include <signal.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace bench {
namespace {

constexpr long kTmpfsMagic = 0x01021994;

// The folder to remove on a signal; a fixed buffer, since the handler may
// touch nothing that allocates.
char pendingPath[4096];

bool isTmpfs(const std::string& path) {
  struct statfs info {};
  return statfs(path.c_str(), &info) == 0 && info.f_type == kTmpfsMagic;
}

// Removes the folder with rm (fork and exec are safe in a handler), then
// lets the signal end the process as it would have.
extern "C" void removeOnSignal(int signal) {
  if (pendingPath[0] != '\0') {
    const pid_t child = fork();
    if (child == 0) {
      char rm[] = "rm";
      char flags[] = "-rf";
      char* argv[] = {rm, flags, pendingPath, nullptr};
      execvp("rm", argv);
      _exit(127);
    }
    if (child > 0) waitpid(child, nullptr, 0);
  }
  ::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

std::string scratchParent(const std::string& base) {
  if (!base.empty()) return base;
  const char* tmp = std::getenv("TMPDIR");
  const std::string parent = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  return isTmpfs(parent) && !isTmpfs("/var/tmp") ? "/var/tmp" : parent;
}

std::string fileSystemName(const std::string& path) {
  struct statfs info {};
  if (statfs(path.c_str(), &info) != 0) return "unknown";
  switch (static_cast<unsigned long>(info.f_type)) {
    case kTmpfsMagic: return "tmpfs";
    case 0xEF53: return "ext4";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x794C7630: return "overlayfs";
    default: return "other";
  }
}

RemovedOnSignal::RemovedOnSignal(const std::string& folder) {
  if (folder.size() >= sizeof pendingPath) return;
  std::memcpy(pendingPath, folder.c_str(), folder.size() + 1);
  ::signal(SIGINT, removeOnSignal);
  ::signal(SIGTERM, removeOnSignal);
}

RemovedOnSignal::~RemovedOnSignal() { pendingPath[0] = '\0'; }

}  // namespace bench
