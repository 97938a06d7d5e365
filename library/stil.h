// The tune-information list: free text about tunes of a collection, in
// Latin-1, one block per tune keyed by its path in the collection
// ("/MUSICIANS/H/Hubbard_Rob/Commando.sid"), with fields such as TITLE:,
// ARTIST:, AUTHOR:, NAME: and COMMENT: and per-subtune sections opened by
// "(#n)" lines. Blocks are separated by blank lines; "#" lines are headers.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

namespace wavemoor::library {

struct StilSection {
  int subtune = 0;  // 0: the whole tune; n: subtune n (from 1)
  QString text;     // the section's lines as written, joined by '\n'
};

struct StilEntry {
  std::vector<StilSection> sections;
  // The whole entry as a reader sees it: "(#n)" lines before each subtune's text.
  QString text() const;
};

class Stil {
 public:
  bool load(const QString& path, QString* error = nullptr);  // at most 64 MiB
  void parse(const QByteArray& latin1);

  // The entry of the tune at `collectionPath` ("/DEMOS/..."); nullptr when none.
  const StilEntry* entry(const QString& collectionPath) const;
  qsizetype size() const { return entries_.size(); }
  std::size_t skippedLines() const { return skipped_; }

 private:
  QHash<QString, StilEntry> entries_;
  std::size_t skipped_ = 0;
};

}  // namespace wavemoor::library
