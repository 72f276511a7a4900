// The input stream over a regular file.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "files/regular_file_stream.h"
#include "fixtures/file_bytes.h"
#include "fixtures/temp_folder.h"
#include "tests/support/child_process.h"

namespace {

using files::RegularFileStream;

class RegularFileStreamTest : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& bytes) const {
    fixtures::writeFile(dir_.file(name), bytes);
    return dir_.file(name);
  }

  fixtures::TempFolder dir_;
};

// Bytes that differ from one position to the next.
std::string pattern(std::size_t n) {
  std::string bytes(n, '\0');
  // i * 7 alone would repeat every 256 positions; adding i / 251 breaks that. Position 0 gives 0,
  // while position 256 gives 1792 + 1, which is 1 as a byte, so a block read from the wrong place
  // shows.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

TEST_F(RegularFileStreamTest, ReadsTheWholeFileInAnyPiecesAndEndsAtItsEnd) {
  // With 300000 bytes, pieces of 1000 come out even, pieces of 70000 leave a last one of 20000,
  // and a piece of 1 << 20 asks for more than the whole file.
  const std::string bytes = pattern(300000);
  const std::string path = write("file", bytes);
  // Piece sizes that mix single characters, reads smaller than the stream's
  // block and reads far larger than it.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{1000}, std::size_t{70000}, std::size_t{1} << 20}) {
    RegularFileStream stream(path);
    ASSERT_TRUE(stream.is_open());
    std::string read;
    std::string buffer(piece, '\0');
    // A short last read sets failbit although it delivered bytes, so gcount() has to be tested too
    // or that tail would be lost.
    while (stream.read(buffer.data(), static_cast<std::streamsize>(piece)) || stream.gcount() > 0) {
      read.append(buffer.data(), static_cast<std::size_t>(stream.gcount()));
    }
    EXPECT_TRUE(stream.eof()) << piece;
    EXPECT_FALSE(stream.bad()) << piece;
    // Comparing inside EXPECT_TRUE keeps a failure from printing both long strings.
    EXPECT_TRUE(read == bytes) << piece;
  }
  // Character by character, through the stream's own buffer.
  RegularFileStream stream(path);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string read((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(read == bytes);
}

TEST_F(RegularFileStreamTest, ReadsNoFurtherThanTheLengthAtOpening) {
  const std::string path = write("file", "first");
  RegularFileStream stream(path);
  // The temporary stream closes at the end of this statement, so the added bytes are in the file
  // before the reading below begins.
  std::ofstream(path, std::ios::binary | std::ios::app) << " and more";
  const std::string read((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  EXPECT_EQ(read, "first");
}

TEST_F(RegularFileStreamTest, APathThatDoesNotOpenIsAFailedEmptyStream) {
  const std::string file = write("file", "abc");
  const std::string fifo = dir_.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {dir_.file("absent"), dir_.path(), fifo, std::string("/dev/zero"),
                                  file + std::string(1, '\0') + ".x"}) {
    // Opening a FIFO for reading can wait for a writer without end, so each path is tried in a
    // child process.
    const pelgrin_test::ChildEnd end = pelgrin_test::runInChild([&] {
      RegularFileStream stream(path);
      char byte = 0;
      const bool refused = !stream.is_open() && stream.fail() && !stream.read(&byte, 1) && stream.gcount() == 0;
      return refused ? 0 : 1;
    }, 10);
    EXPECT_TRUE(end.exited && end.code == 0) << files::shownPath(path) << ": " << end.describe();
  }
}

TEST_F(RegularFileStreamTest, AfterCloseNothingMoreIsRead) {
  // One byte is read before closing, so the stream may already hold the other nine in its buffer;
  // close() must make those unreachable too.
  RegularFileStream stream(write("file", pattern(10)));
  char byte = 0;
  ASSERT_TRUE(stream.read(&byte, 1));
  stream.close();
  EXPECT_FALSE(stream.read(&byte, 1));
  EXPECT_EQ(stream.gcount(), 0);
}

}  // namespace
