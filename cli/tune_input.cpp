/*
 * Adapts the renderer's standard strings and byte vectors to the Qt-based library, which does the
 * reading, checking and length lookups, and turns its answers back into plain types. Paths for the
 * Qt calls are decoded from the local 8-bit encoding. The playability check also reads the
 * engine's global state, so it tells of whichever tune was loaded last.
 */
#include "cli/tune_input.h"

#include <sys/stat.h>

#include <QString>

#include "engine/tansy.h"

#include "library/catalogue.h"
#include "library/header_text.h"
#include "library/playability.h"
#include "library/sid_header.h"
#include "library/songlengths.h"
#include "library/tune_file.h"
#include "library/tune_length.h"

namespace wavemoor::render {

bool readTune(const std::string& path, std::vector<std::uint8_t>& out, std::string& error) {
  return readFileBounded(path, kTuneFileLimit, out, &error);
}

namespace {
QByteArrayView viewOf(const std::vector<std::uint8_t>& tune) {
  return {reinterpret_cast<const char*>(tune.data()), static_cast<qsizetype>(tune.size())};
}
}  // namespace

std::string headerProblem(const std::string& path, const std::vector<std::uint8_t>& tune) {
  struct stat st {};
  // A failed stat is not reported here: the header reader is told a length of 0.
  const qint64 size = ::stat(path.c_str(), &st) == 0 ? static_cast<qint64>(st.st_size) : 0;
  library::SidHeader header;
  return library::readSidHeader(tune.data(), tune.size(), header, static_cast<std::uint64_t>(size));
}

std::string unplayableLoaded(const std::vector<std::uint8_t>& tune) {
  // The mask keeps the index within 16 bits: an address of 0x11003 would read the byte at 0x1003.
  const library::AfterInit afterInit{tansy::playaddr, tansy::memory[tansy::playaddr & 0xFFFFu],
                                     tansy::sid_uses_interrupts()};
  return library::unplayableReason(viewOf(tune), &afterInit).toStdString();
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
  // Runs on decoded characters, not bytes, so the continuation bytes of a UTF-8 letter are not
  // taken for controls in 0x80 to 0x9F.
  for (QChar& c : text)
    if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0)) c = QLatin1Char('?');
  return text.toUtf8().toStdString();
}

}  // namespace wavemoor::render
