#pragma once

#include <string>

// A fresh folder for the benchmark's generated inputs, removed with
// everything in it when the object goes, and also when the process is ended
// by SIGINT or SIGTERM. The folder lies under `base` when given, otherwise
// under TMPDIR (or /tmp); when that is a RAM file system (tmpfs) it moves to
// /var/tmp so that reads come from a real disk's page cache as a model's
// would. Throws std::runtime_error when no folder can be made.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& base = std::string());
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();

  const std::string& path() const { return path_; }
  // Name of the file system type the folder lies on ("ext4", "tmpfs", ...).
  const std::string& fileSystem() const { return fileSystem_; }

 private:
  std::string path_;
  std::string fileSystem_;
};
