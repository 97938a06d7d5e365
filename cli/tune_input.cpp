#include "cli/tune_input.h"

#include <QString>

#include "library/catalogue.h"
#include "library/header_text.h"
#include "library/songlengths.h"
#include "library/tune_file.h"
#include "library/tune_length.h"

namespace wavemoor::render {

bool readTune(const std::string& path, std::vector<std::uint8_t>& out, std::string& error) {
  return readFileBounded(path, kTuneFileLimit, out, &error);
}

double defaultSeconds(const std::string& path, int subtune) {
  return library::tuneLength(QString::fromLocal8Bit(path.c_str()), subtune);
}

bool useSongLengths(const std::string& path, std::string& error) {
  QString reason;
  if (library::addSongLengthDatabase(QString::fromLocal8Bit(path.c_str()), &reason)) return true;
  error = reason.toStdString();
  return false;
}

std::string lengthsText(const std::string& path) {
  const auto lengths = library::databaseLengths(QString::fromLocal8Bit(path.c_str()));
  if (lengths.empty()) return "unknown";
  QString text;
  for (const std::int32_t ms : lengths) {
    if (!text.isEmpty()) text += QLatin1Char(' ');
    text += library::lengthText(ms);
  }
  return text.toStdString();
}

std::string headerLine(const char* raw) {
  QString text = library::headerText(QByteArrayView(raw));
  for (QChar& c : text)
    if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0)) c = QLatin1Char('?');
  return text.toUtf8().toStdString();
}

}  // namespace wavemoor::render
