#pragma once

#include <string>

// Where the benchmark writes its inputs: a fixtures::TempFolder that lives
// for the whole run, under a parent chosen here, and removed also when the
// run is stopped.
namespace bench {

// The parent of the benchmark's folder: `base` when given; otherwise TMPDIR
// (or /tmp), or /var/tmp when that is a RAM file system (tmpfs) and /var/tmp
// is not, so that reads come from a real disk's page cache as a model's
// would.
std::string scratchParent(const std::string& base);

// Name of the type of file system that `path` lies on ("ext4", "tmpfs",
// "xfs", "btrfs", "overlayfs"; "other", or "unknown" when it cannot be told).
std::string fileSystemName(const std::string& path);

// While it exists, SIGINT and SIGTERM remove `folder` with everything in it
// and then end the process as they would have; on every other way out the
// folder's own object removes it. One at a time; a folder whose path is
// 4096 bytes or longer is not watched.
class RemovedOnSignal {
 public:
  explicit RemovedOnSignal(const std::string& folder);
  RemovedOnSignal(const RemovedOnSignal&) = delete;
  RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;
  ~RemovedOnSignal();
};

}  // namespace bench
