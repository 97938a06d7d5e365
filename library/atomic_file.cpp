/*
 * Builds the new content in a mkstemp file in the target's own folder, since rename replaces a
 * file in one step only within one filesystem. Any failure after that file exists unlinks it and
 * reports the errno through failWith.
 */
#include "library/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace wavemoor {

namespace {

bool failWith(int err, QString* error) {
  if (error != nullptr) *error = QString::fromLocal8Bit(std::strerror(err));
  return false;
}

}  // namespace

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
  const QFileInfo target(path);
  QByteArray temporary =
      QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return failWith(errno, error);
  // Takes the error by value, so the caller's errno is read before close and unlink can change it.
  const auto abandon = [&](int err) {
    ::close(fd);
    ::unlink(temporary.constData());
    return failWith(err, error);
  };
  // Readable as any file the user makes (mkstemp's own are private).
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // A umask of 022 gives 0644 here.
  if (::fchmod(fd, 0666 & ~mask) != 0) return abandon(errno);
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno, so ENOSPC stands in.
    if (n <= 0) return abandon(n < 0 ? errno : ENOSPC);
    done += n;
  }
  if (::fsync(fd) != 0) return abandon(errno);
  if (::close(fd) != 0) {
    // Saved before unlink can overwrite it.
    const int err = errno;
    ::unlink(temporary.constData());
    return failWith(err, error);
  }
  if (::rename(temporary.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
    const int err = errno;
    ::unlink(temporary.constData());
    return failWith(err, error);
  }
  return true;
}

}  // namespace wavemoor
