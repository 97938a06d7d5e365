#include "cli/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

namespace wavemoor::render {

namespace {

constexpr int kWaitMs = 100;            // longest wait between looks at the stop flag
constexpr time_t kStaleSeconds = 5;     // a leftover this old and unlocked is no render's
constexpr std::size_t kTempSuffix = 6;  // mkstemp's "XXXXXX"

void splitTarget(const std::string& target, std::string& folder, std::string& name) {
  const auto slash = target.find_last_of('/');
  folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  name = slash == std::string::npos ? target : target.substr(slash + 1);
}

bool isTempSuffix(const char* s) {
  for (std::size_t i = 0; i < kTempSuffix; ++i) {
    const char c = s[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return s[kTempSuffix] == '\0';
}

}  // namespace

bool sameFile(const std::string& input, const std::string& output) {
  struct stat in {
  }, out{};
  if (::stat(input.c_str(), &in) != 0) return false;
  const int got = output == "-" ? ::fstat(STDOUT_FILENO, &out) : ::stat(output.c_str(), &out);
  return got == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

void removeStaleTemporaries(const std::string& target) {
  std::string folder, name;
  splitTarget(target, folder, name);
  const std::string prefix = "." + name + ".";
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  const time_t now = ::time(nullptr);
  while (const dirent* e = ::readdir(dir)) {
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0 || !isTempSuffix(e->d_name + prefix.size()))
      continue;
    const std::string path = folder + e->d_name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // Only our own kind: a regular file, not written to for a while, that
    // no running render holds locked.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime >= kStaleSeconds &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(dir);
}

bool OutputFile::stopRequested() {
  if (stop_ != nullptr && *stop_ != 0) interrupted_ = true;
  return interrupted_;
}

// Waits, a short while at a time, until a pipe or FIFO takes at least
// PIPE_BUF bytes without blocking.
bool OutputFile::waitWritable(std::string& error) {
  for (;;) {
    if (stopRequested()) {
      error = "interrupted";
      return false;
    }
    pollfd p{fd_, POLLOUT, 0};
    const int n = ::poll(&p, 1, kWaitMs);
    if (n < 0 && errno != EINTR) {
      error = std::strerror(errno);
      return false;
    }
    if (n > 0) return true;  // writable, or an error the write will report
  }
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& target, std::string& error) {
  target_ = target;
  if (target == "-") {
    toStdout_ = true;
    fd_ = STDOUT_FILENO;
    struct stat st {};
    pollWrites_ = ::fstat(fd_, &st) == 0 && !S_ISREG(st.st_mode);
    return true;
  }
  // An existing target that is not a regular file (a device such as
  // /dev/null, a FIFO) is written as it is: renaming over it would replace
  // the device or pipe by a plain file.
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    // A FIFO without a reader cannot be opened without blocking (ENXIO):
    // try again until a reader comes or the render is stopped.
    for (;;) {
      fd_ = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd_ >= 0 || (errno != ENXIO && errno != EINTR)) break;
      if (stopRequested()) {
        error = "interrupted";
        return false;
      }
      ::poll(nullptr, 0, kWaitMs);
    }
    if (fd_ < 0) {
      error = std::strerror(errno);
      return false;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    direct_ = true;
    pollWrites_ = true;
    return true;
  }
  std::string folder, name;
  splitTarget(target, folder, name);
  removeStaleTemporaries(target);
  std::string pattern = folder + "." + name + ".XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  fd_ = ::mkstemp(buf.data());
  if (fd_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  temp_ = buf.data();
  // Held while this render runs, so that another render to the same target
  // does not take this file for a leftover.
  ::flock(fd_, LOCK_EX | LOCK_NB);
  // mkstemp makes the file private; give it the usual permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, 0666 & ~mask);
  return true;
}

bool OutputFile::write(const void* data, std::size_t size, std::string& error) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    // Into a pipe: wait for room, then write no more than it surely takes,
    // so the write itself never blocks.
    if (pollWrites_ && !waitWritable(error)) return false;
    const std::size_t piece = pollWrites_ ? std::min<std::size_t>(size, PIPE_BUF) : size;
    const ssize_t n = ::write(fd_, p, piece);
    if (n < 0 && errno == EINTR) {
      if (stopRequested()) {
        error = "interrupted";
        return false;
      }
      continue;
    }
    if (n < 0) {
      error = std::strerror(errno);
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (toStdout_) {
    fd_ = -1;
    return true;
  }
  const int fd = fd_;
  fd_ = -1;
  if (direct_) {
    if (::close(fd) != 0) {
      error = std::strerror(errno);
      return false;
    }
    return true;
  }
  if (::close(fd) != 0) {
    error = std::strerror(errno);
    discard();
    return false;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    error = std::strerror(errno);
    discard();
    return false;
  }
  temp_.clear();
  return true;
}

void OutputFile::discard() {
  if (toStdout_) return;
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

}  // namespace wavemoor::render
