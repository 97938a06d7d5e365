#include "library/tune_file.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <filesystem>
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace wavemoor {

namespace {

bool fail(std::vector<std::uint8_t>& out, std::string* error, const char* reason) {
  out.clear();
  if (error) *error = reason;
  return false;
}

#ifndef _WIN32
const char* reasonFor(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return "no such file";  // a path through a file names nothing
    case EISDIR: return "is a folder";
    case EACCES:
    case EPERM: return "permission denied";
    case ELOOP: return "too many levels of symbolic links";
    default: return std::strerror(err);
  }
}

const char* reasonForType(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder";
  if (S_ISREG(mode)) return nullptr;
  return "not a regular file";
}
#endif

}  // namespace

#ifndef _WIN32

bool readFileBounded(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& out, std::string* error) {
  out.clear();
  // Look before opening: opening a device can have effects of its own (a tape
  // rewinds, a terminal becomes ours), so only a regular file is opened at all.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(out, error, reasonFor(errno));
  if (const char* reason = reasonForType(st.st_mode)) return fail(out, error, reason);

  // O_NONBLOCK: should the path have been swapped for a FIFO since the look
  // above, open returns at once instead of waiting for a writer.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(out, error, reasonFor(errno));

  // What was opened is what counts.
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return fail(out, error, reasonFor(err));
  }
  if (const char* reason = reasonForType(st.st_mode)) {
    ::close(fd);
    return fail(out, error, reason);
  }

  // Never more than the bound, however large the file says it is.
  const auto size = static_cast<std::uint64_t>(st.st_size < 0 ? 0 : st.st_size);
  const std::size_t want = size < limit ? static_cast<std::size_t>(size) : limit;
  out.resize(want);
  std::size_t got = 0;
  while (got < want) {
    const ssize_t n = ::read(fd, out.data() + got, want - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return fail(out, error, reasonFor(err));
    }
    if (n == 0) break;  // the file shrank since fstat: keep what is there
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(got);
  if (error) error->clear();
  return true;
}

#else  // _WIN32: no FIFOs to block on; check the type, then read up to the bound.

bool readFileBounded(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& out, std::string* error) {
  out.clear();
  std::error_code ec;
  const std::filesystem::path native(path);
  const auto status = std::filesystem::status(native, ec);
  if (ec || !std::filesystem::exists(status)) return fail(out, error, "no such file");
  if (std::filesystem::is_directory(status)) return fail(out, error, "is a folder");
  if (!std::filesystem::is_regular_file(status)) return fail(out, error, "not a regular file");
  std::ifstream in(native, std::ios::binary);
  if (!in) return fail(out, error, "permission denied");
  const auto size = std::filesystem::file_size(native, ec);
  const std::size_t want = ec ? limit : (size < limit ? static_cast<std::size_t>(size) : limit);
  out.resize(want);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(want));
  out.resize(static_cast<std::size_t>(in.gcount()));
  if (error) error->clear();
  return true;
}

#endif

}  // namespace wavemoor
