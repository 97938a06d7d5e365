/*
 * Feeds readFileBounded regular files, folders, links and a FIFO made in a temporary folder that
 * each test gets anew. A readable file must yield its leading bytes up to the limit and clear the
 * error text; a refused path must return false with a fixed reason. The size cases write a known
 * byte pattern, so they check content as well as length.
 */
#include "library/tune_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <unistd.h>

#include "tests/support/permission_bits.h"

namespace {

using wavemoor::kTuneFileLimit;
using wavemoor::readFileBounded;

class TuneFile : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  std::string path(const char* name) const { return QFile::encodeName(dir_.path()).toStdString() + "/" + name; }

  std::string writeFile(const char* name, std::size_t size) const {
    const std::string p = path(name);
    std::vector<char> bytes(size);
    // Offset i holds i * 7 cut to eight bits, so offset 37 holds 259 - 256 = 3. As 7 is odd, the
    // pattern repeats only after 256 bytes, and a shifted read shows.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7);
    FILE* f = std::fopen(p.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
      // An empty vector's data() may be null, so nothing is written for size 0; the fopen above
      // has already created the empty file.
      if (size > 0) std::fwrite(bytes.data(), 1, size, f);
      std::fclose(f);
    }
    return p;
  }

  QTemporaryDir dir_;
};

TEST_F(TuneFile, ReadsUpToTheBound) {
  struct Case {
    const char* name;
    std::size_t size;
    std::size_t limit;
    std::size_t expected;
  } cases[] = {
      {"empty.sid", 0, kTuneFileLimit, 0},
      {"85.sid", 85, 86, 85},
      {"86.sid", 86, 86, 86},
      {"124.sid", 124, 86, 86},
      {"64k.sid", kTuneFileLimit, kTuneFileLimit, kTuneFileLimit},
      {"64k1.sid", kTuneFileLimit + 1, kTuneFileLimit, kTuneFileLimit},
      {"\xff\xfe-not-utf8.sid", 124, kTuneFileLimit, 124},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = writeFile(c.name, c.size);
    // Old bytes and an old error go in, so a successful read must replace the one and clear the
    // other.
    std::vector<std::uint8_t> out{1, 2, 3};
    std::string error = "stale";
    ASSERT_TRUE(readFileBounded(p, c.limit, out, &error)) << error;
    EXPECT_EQ(out.size(), c.expected);
    EXPECT_TRUE(error.empty());
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], static_cast<std::uint8_t>(i * 7)) << i;
  }
}

TEST_F(TuneFile, HugeSparseFileTakesOnlyTheBound) {
  const std::string p = path("huge.sid");
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  const bool sized = ::ftruncate(fd, off_t{4} << 30) == 0;  // 4 GiB of holes
  ::close(fd);
  if (!sized) GTEST_SKIP() << "this file system has no sparse 4 GiB files";
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(readFileBounded(p, kTuneFileLimit, out));
  EXPECT_EQ(out.size(), kTuneFileLimit);
  // A buffer sized from the file's length instead of the limit would show here, even if it were
  // cut down afterwards.
  EXPECT_LE(out.capacity(), kTuneFileLimit);
}

TEST_F(TuneFile, RefusesWhatIsNoRegularFileWithAReasonAndWithoutBlocking) {
  const std::string fifo = path("fifo.sid");
  ASSERT_EQ(::mkdir(path("folder.sid").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", path("device.sid").c_str()), 0);
  ASSERT_EQ(::symlink("loop-b.sid", path("loop-a.sid").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a.sid", path("loop-b.sid").c_str()), 0);
  // A path that goes on below a regular file fails in the system with another error than a missing
  // name, yet the expected reason is the same.
  const std::string inFile = writeFile("plain.sid", 10) + "/inner.sid";

  struct Case {
    std::string path;
    const char* reason;
  } cases[] = {
      {path("missing.sid"), "no such file"},
      {path("folder.sid"), "is a folder"},
      {fifo, "not a regular file"},
      {path("device.sid"), "not a regular file"},
      {path("loop-a.sid"), "too many levels of symbolic links"},
      {inFile, "no such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<std::uint8_t> out{9};
    std::string error;
    // Opening a FIFO for reading can wait for a writer without end, so the read runs on its own
    // thread and this one can time out.
    auto read = std::async(std::launch::async, [&] { return readFileBounded(c.path, kTuneFileLimit, out, &error); });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the read blocked";
      // With O_NONBLOCK this open fails at once when no reader is there. Without the release,
      // read.get() below would wait forever.
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // release a reader stuck on the FIFO
      if (fd >= 0) ::close(fd);
    }
    EXPECT_FALSE(read.get());
    EXPECT_EQ(error, c.reason);
    EXPECT_TRUE(out.empty());
  }
}

TEST_F(TuneFile, UnreadableFileIsPermissionDenied) {
  const std::string p = writeFile("locked.sid", 124);
  ASSERT_EQ(::chmod(p.c_str(), 0), 0);
  const wavemoor::testing::PermissionBitsHold hold;  // as root too
  if (wavemoor::testing::canOpenForReading(p))
    GTEST_SKIP() << "this process reads files whatever their permission bits";
  std::vector<std::uint8_t> out;
  std::string error;
  EXPECT_FALSE(readFileBounded(p, kTuneFileLimit, out, &error));
  EXPECT_EQ(error, "permission denied");
}

}  // namespace
