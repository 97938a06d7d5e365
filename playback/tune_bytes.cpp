/*
 * Reads a tune file up to the size limit and accepts it only when the header check returns no
 * complaint.
 */
#include "playback/tune_bytes.h"

#include <QFile>
#include <QFileInfo>

#include "library/sid_header.h"
#include "library/tune_file.h"

bool wavemoor::playback::readTuneFile(const QString& path, std::vector<std::uint8_t>& bytes) {
  if (!wavemoor::readFileBounded(QFile::encodeName(path).toStdString(), wavemoor::kTuneFileLimit, bytes)) return false;
  library::SidHeader header;
  // The file's full size goes along because the bytes may be cut at the limit.
  return library::readSidHeader(bytes.data(), bytes.size(), header, static_cast<std::uint64_t>(QFileInfo(path).size()))
      .empty();
}
