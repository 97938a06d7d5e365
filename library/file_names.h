// File names whose bytes are not valid UTF-8. Qt decodes file names as UTF-8,
// so such a name turns into replacement characters and the decoded path names
// no file: the player cannot open it. These functions find such names so
// that the listener is told once why they are left out.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace wavemoor::library {

// True when `bytes` decode to a name that encodes back to the same bytes.
bool decodesExactly(const QByteArray& bytes);

// The name for showing: valid UTF-8 as it reads, each undecodable byte as
// "\xHH" (so "Caf\xE9.sid" for Latin-1 "Café.sid").
QString markedName(const QByteArray& bytes);

// The marked names of the folder's .sid entries (one level) whose names do
// not decode exactly, in listing order.
QStringList undecodableTuneNames(const QString& folder);

// One line saying why `names` (marked) are left out of `where`; "" for none.
QString leftOutNote(const QStringList& names, const QString& where);

}  // namespace wavemoor::library
