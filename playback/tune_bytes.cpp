#include "playback/tune_bytes.h"

#include <QFile>

#include "engine/tansy.h"
#include "library/tune_file.h"

bool wavemoor::playback::readTuneFile(const QString& path, std::vector<std::uint8_t>& bytes) {
  if (!wavemoor::readFileBounded(QFile::encodeName(path).toStdString(), wavemoor::kTuneFileLimit, bytes)) return false;
  return bytes.size() >= static_cast<std::size_t>(tansy::kHeaderBytes);
}
