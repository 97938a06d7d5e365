// The texts of a tune's header (title, author, released) as a listener reads
// them: the file format stores ISO-8859-1, newer files UTF-8.
#pragma once

#include <QByteArrayView>
#include <QString>

namespace wavemoor::library {

// Decodes a header text field: UTF-8 where the bytes are valid UTF-8, else
// Latin-1 (every byte a letter). Stops at the first NUL; control characters
// are dropped from both ends, those between other characters kept.
QString headerText(QByteArrayView raw);

}  // namespace wavemoor::library
