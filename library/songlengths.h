// The song-length database: the playing time of every subtune of a tune,
// keyed by the MD5 of the whole tune file. A text file:
//
//   [Database]
//   ; /MUSICIANS/H/Hubbard_Rob/Commando.sid
//   7b2a...e1=3:10 0:05 1:02.500
//
// Lengths are m:ss or m:ss.sss. Lines that cannot be read are skipped, the
// rest kept.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace wavemoor::library {

using Md5 = std::array<std::uint8_t, 16>;

// MD5 of the whole file at `path`, read through the bounded reader; false for
// a file that cannot be read or is larger than any tune (nothing to look up).
bool md5OfFile(const QString& path, Md5& out);
Md5 md5OfBytes(const std::uint8_t* data, std::size_t size);
QByteArray md5Hex(const Md5& md5);

// Parses "m:ss" or "m:ss.sss" (also "mm:ss", fractions of 1 to 3 digits) into
// milliseconds; -1 when it is not such a length.
std::int32_t parseLengthMs(const char* begin, const char* end);
// "m:ss", the seconds truncated.
QString lengthText(std::int32_t ms);

class SongLengths {
 public:
  // Reads the database file (at most 64 MiB). False when the file cannot be
  // read at all; `error` then says why.
  bool load(const QString& path, QString* error = nullptr);
  void parse(const QByteArray& text);

  // Milliseconds per subtune; nullptr when the tune is not in the database.
  const std::vector<std::int32_t>* lengths(const Md5& md5) const;
  std::size_t size() const { return entries_.size(); }
  std::size_t skippedLines() const { return skipped_; }

 private:
  struct Md5Hash {
    std::size_t operator()(const Md5& m) const noexcept;
  };
  std::unordered_map<Md5, std::vector<std::int32_t>, Md5Hash> entries_;
  std::size_t skipped_ = 0;
};

}  // namespace wavemoor::library
