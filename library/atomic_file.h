// Writing a whole file so that it is there complete or not at all: the bytes
// go to a hidden temporary beside the target, are flushed to the disk, and
// the temporary is renamed over the target. A write that fails (a full disk,
// a file-size limit, a folder that cannot be written) removes the temporary
// and leaves the target as it was.
#pragma once

#include <QByteArray>
#include <QString>

namespace wavemoor {

// False with the reason ("No space left on device") in `error` when given.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

}  // namespace wavemoor
