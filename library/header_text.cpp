#include "library/header_text.h"

#include <QStringDecoder>

namespace wavemoor::library {

namespace {
// C0 controls, DEL and the C1 controls of Latin-1 (0x80-0x9F).
bool isControl(char16_t c) { return c < 32 || (c >= 127 && c < 160); }
}  // namespace

QString headerText(QByteArrayView raw) {
  const qsizetype nul = raw.indexOf('\0');
  if (nul >= 0) raw = raw.first(nul);
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8(raw);
  // Plain 7-bit text decodes the same either way; a stray byte of 0x80 and up
  // that is not part of a UTF-8 sequence means the field is Latin-1.
  if (utf8.hasError()) text = QString::fromLatin1(raw.data(), raw.size());
  qsizetype begin = 0, end = text.size();
  while (begin < end && isControl(text.at(begin).unicode())) ++begin;
  while (end > begin && isControl(text.at(end - 1).unicode())) --end;
  return text.mid(begin, end - begin);
}

}  // namespace wavemoor::library
