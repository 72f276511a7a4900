// Opening only regular files, and reads with pread.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/regular_file.h"
#include "fixtures/file_bytes.h"
#include "fixtures/temp_folder.h"
#include "tests/support/child_process.h"

namespace {

using files::RegularFile;
namespace fs = std::filesystem;

class RegularFileTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.file(name); }
  std::string write(const std::string& name, const std::string& bytes) const {
    fixtures::writeFile(path(name), bytes);
    return path(name);
  }

  fixtures::TempFolder dir_;
};

// The error that opening `path` gives, found in a child so that an open
// that blocks fails the test instead of hanging it.
int openErrorInChild(const std::string& path) {
  // Stays 0 if the child does not exit normally; the EXPECT_TRUE below has then already failed the
  // test.
  int error = 0;
  const pelgrin_test::ChildEnd end = pelgrin_test::runInChild([&] {
    const RegularFile file(path);
    // The error, shifted into an exit status: 0 for an open file.
    return file.isOpen() ? 0 : 100 + file.error();
  }, 10);
  EXPECT_TRUE(end.exited) << path << ": " << end.describe();
  // Undoes the shift: ENOENT, which is 2, travels as 102. An exit status has eight bits, so errors
  // up to 155 fit.
  if (end.exited) error = end.code == 0 ? 0 : end.code - 100;
  return error;
}

TEST_F(RegularFileTest, OpensOnlyRegularFilesAndSaysWhyNot) {
  const std::string file = write("file", "abc");
  fs::create_directory(path("folder"));
  // The owner may read the FIFO, so a refusal comes from its kind and not from its permissions.
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  fs::create_symlink(file, path("link"));
  // Links are followed and the target decides: "link" opens, while this one is refused like the
  // FIFO itself.
  fs::create_symlink(path("fifo"), path("link-to-fifo"));
  // A socket bound to a path.
  const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and the copy stops one byte short of the array, so the path stays
  // terminated.
  std::strncpy(address.sun_path, path("socket").c_str(), sizeof address.sun_path - 1);
  // Binding is what creates the socket's name in the folder; nothing needs to listen on it.
  ASSERT_EQ(bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  // An expected error of 0 means that the path opens. A folder gives the system's EISDIR, while
  // the other kinds that are not regular files share one code of the class's own.
  const struct {
    std::string path;
    int error;
  } cases[] = {
      {file, 0},
      {path("link"), 0},
      {path("folder"), EISDIR},
      {path("fifo"), RegularFile::kNotRegularFile},
      {path("link-to-fifo"), RegularFile::kNotRegularFile},
      {path("socket"), RegularFile::kNotRegularFile},
      {"/dev/null", RegularFile::kNotRegularFile},
      {"/dev/zero", RegularFile::kNotRegularFile},
      {path("absent"), ENOENT},
      {"", ENOENT},
      {file + "/below", ENOTDIR},
      // The text before the NUL names a file that opens.
      {file + std::string(1, '\0'), RegularFile::kNulInPath},
      {file + std::string(1, '\0') + ".y", RegularFile::kNulInPath},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(openErrorInChild(c.path), c.error) << files::shownPath(c.path);
  }
  close(socketFd);
}

TEST_F(RegularFileTest, AFileWithoutReadPermissionIsASystemError) {
  const std::string file = write("secret", "abc");
  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  // Root reads every file: the open is then tried by a child that has
  // become the unprivileged user "nobody" (the folder lets it look in).
  const bool root = geteuid() == 0;
  if (root) {
    // If the folder could not be searched, the same EACCES would come from there and the file's
    // own mode would go untested.
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  }
  const pelgrin_test::ChildEnd end = pelgrin_test::runInChild([&] {
    constexpr gid_t kNobody = 65534;
    // The group has to change first, because a process that has given up root may no longer set
    // it. The codes 100 and 101 mark a failed switch and an unexpected open, and neither equals
    // EACCES.
    if (root && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) return 100;
    const RegularFile opened(file);
    return opened.isOpen() ? 101 : opened.error();
  });
  ASSERT_TRUE(end.exited) << end.describe();
  EXPECT_EQ(end.code, EACCES) << end.describe();
}

TEST_F(RegularFileTest, ErrorTexts) {
  EXPECT_EQ(RegularFile::describe(RegularFile::kNotRegularFile), "Not a regular file");
  EXPECT_EQ(RegularFile::describe(RegularFile::kNulInPath), "Path holds a NUL character");
  EXPECT_EQ(RegularFile::describe(EISDIR), std::strerror(EISDIR));
  // The length 4 is given because construction from the bare literal would stop at the first NUL.
  // Each NUL is shown as a backslash and a zero, so four characters become six.
  EXPECT_EQ(files::shownPath(std::string("a\0b\0", 4)), "a\\0b\\0");
}

TEST_F(RegularFileTest, ReadsAtOffsetsAndStopsAtTheEnd) {
  const RegularFile file(write("file", "0123456789"));
  ASSERT_TRUE(file.isOpen());
  EXPECT_EQ(file.size(), 10u);
  // An offset past the end is an empty read, not an error. 1 << 63 would be negative as a signed
  // file offset, and UINT64_MAX - 2 plus 8 wraps round to 5, which a plain sum would take for a
  // position inside the file.
  const struct {
    std::uint64_t offset;
    std::size_t n;
    std::string expected;
  } cases[] = {
      {0, 10, "0123456789"}, {3, 4, "3456"},  {8, 5, "89"}, {10, 1, ""},
      {1000, 1, ""},         {std::uint64_t{1} << 63, 1, ""}, {UINT64_MAX - 2, 8, ""},
  };
  for (const auto& c : cases) {
    std::vector<char> buffer(c.n);
    // Starts at a value that is not success, so the check below proves that readAt() itself stores
    // the 0.
    int error = -1;
    const std::size_t got = file.readAt(c.offset, buffer.data(), c.n, &error);
    EXPECT_EQ(error, 0) << c.offset;
    EXPECT_EQ(std::string(buffer.data(), got), c.expected) << c.offset;
  }
}

TEST_F(RegularFileTest, AFileThatShrinksReadsShortAndKeepsItsOpeningSize) {
  const std::string name = write("file", std::string(100000, 'x'));
  const RegularFile file(name);
  ASSERT_TRUE(file.isOpen());
  // The file is cut after opening: from offset 5 only five bytes remain, and offset 50000 lies
  // within the remembered size but past the real end, so it yields nothing.
  ASSERT_EQ(truncate(name.c_str(), 10), 0);
  std::vector<char> buffer(1000);
  int error = -1;
  EXPECT_EQ(file.readAt(5, buffer.data(), buffer.size(), &error), 5u);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(file.readAt(50000, buffer.data(), buffer.size(), &error), 0u);
  EXPECT_EQ(file.size(), 100000u);
}

TEST_F(RegularFileTest, AReadErrorIsReported) {
  const RegularFile file(write("file", "abc"));
  ASSERT_TRUE(file.isOpen());
  char byte = 0;
  int error = 0;
  // A buffer the kernel cannot write to.
  EXPECT_EQ(file.readAt(0, reinterpret_cast<char*>(8), 1, &error), 0u);
  EXPECT_EQ(error, EFAULT);
  // A valid read on the same object shows that the failure did not stick and that `error` goes
  // from EFAULT back to 0.
  EXPECT_EQ(file.readAt(0, &byte, 1, &error), 1u);
  EXPECT_EQ(error, 0);
}

TEST_F(RegularFileTest, MovingHandsTheDescriptorOver) {
  RegularFile a(write("file", "abc"));
  ASSERT_TRUE(a.isOpen());
  RegularFile b(std::move(a));
  // The source must no longer count as open, so that two objects do not both own one descriptor.
  EXPECT_FALSE(a.isOpen());
  ASSERT_TRUE(b.isOpen());
  EXPECT_EQ(b.size(), 3u);
  RegularFile c;
  // Covers move assignment to an object that holds no file, as the step before covered move
  // construction.
  c = std::move(b);
  char bytes[3];
  int error = 0;
  EXPECT_EQ(c.readAt(0, bytes, 3, &error), 3u);
}

}  // namespace
