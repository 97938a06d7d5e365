// The unplayable-tune rule: header cases one by one, then every tune of the
// shared corpus and collection slice through the real engine, where a tune
// the rule calls silent must render a constant signal.
#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/tansy.h"
#include "library/playability.h"

namespace wavemoor::library {
namespace {

// Builds a well-formed header of 124 bytes, the smallest size the rule accepts. The load address
// at offset 8 stays zero, which means the first two data bytes hold it instead.
QByteArray header(const char* magic, int version, std::uint16_t init, std::uint16_t play, std::uint8_t flags) {
  QByteArray h(124, '\0');
  h.replace(0, 4, magic);
  // Header words are big-endian: 0x1003 written at 12 puts 0x10 in byte 12 and 0x03 in byte 13.
  auto word = [&h](int at, int value) {
    h[at] = static_cast<char>(value >> 8);
    h[at + 1] = static_cast<char>(value & 0xFF);
  };
  word(4, version);
  word(6, version == 1 ? 0x76 : 0x7C);  // data offset
  word(10, init);
  word(12, play);
  word(14, 2);  // songs
  word(16, 2);  // start song
  // This is the low byte of the flags word at 118. In a version-1 header the data begin at 0x76,
  // which is 118, so the same byte is then data and the BASIC bit must be ignored.
  h[119] = static_cast<char>(flags);
  return h;
}

// Works on its own copy, so a case can spoil one word of a fresh header. Both at and at + 1 must
// lie inside the array.
QByteArray with(QByteArray h, int at, int value) {
  h[at] = static_cast<char>(value >> 8);
  h[at + 1] = static_cast<char>(value & 0xFF);
  return h;
}

// The size cases sit on the boundary: $1000 plus 0xF000 bytes ends exactly at $FFFF and passes,
// while 0xF001 (61441) bytes is one too many. With a zero load address the data bytes 00 FF are
// read low byte first as $FF00, and the 257 bytes after them run one past the end. The text file
// reads as version 8224 because its two spaces are the bytes 0x20 0x20.
TEST(Playability, HeaderRules) {
  // The values are the play address after init, the byte in memory at that address and, where
  // given, whether the engine runs the tune on its interrupt model. Here init left no address at
  // all.
  const AfterInit none{0, 0};
  // Zero is the BRK opcode and also what empty memory holds, so a vector pointing at it does not
  // count as a handler.
  const AfterInit brk{0x1000, 0x00};
  const AfterInit handler{0x1000, 0x78};     // SEI
  const AfterInit onInterrupts{0, 0, true};  // the engine's interrupt model runs it
  const struct {
    const char* name;
    QByteArray bytes;
    // Null means that init has not run. The header alone is judged then, and a play address of 0
    // is not yet held against the tune.
    const AfterInit* afterInit;
    const char* reason;  // "" = playable
  } cases[] = {
      {"PSID with a play address", header("PSID", 2, 0x1000, 0x1003, 0), nullptr, ""},
      {"cut short", header("PSID", 2, 0x1000, 0x1003, 0).left(123), nullptr, "the file is too short to be a tune"},
      {"no magic", header("PSIX", 2, 0x1000, 0x1003, 0), nullptr, "not a PSID or RSID tune"},
      // Headers no tune has, however they start.
      {"a text starting PSID",
       QByteArray("PSID  this is just a text file of a hundred and fifty bytes ") + QByteArray(89, 'x'), nullptr,
       "not a PSID or RSID tune: version 8224"},
      {"version 0", header("PSID", 0, 0x1000, 0x1003, 0), nullptr, "not a PSID or RSID tune: version 0"},
      {"version 5", header("PSID", 5, 0x1000, 0x1003, 0), nullptr, "not a PSID or RSID tune: version 5"},
      {"version 1, version 2's data offset", with(header("PSID", 1, 0x1000, 0x1003, 0), 6, 0x7C), nullptr,
       "not a PSID or RSID tune: data offset $007C in a version-1 header ($76 there)"},
      {"no songs", with(header("PSID", 2, 0x1000, 0x1003, 0), 14, 0), nullptr, "not a PSID or RSID tune: no songs"},
      {"30067 songs", with(header("PSID", 2, 0x1000, 0x1003, 0), 14, 30067), nullptr,
       "not a PSID or RSID tune: 30067 songs (at most 256)"},
      {"256 songs", with(header("PSID", 2, 0x1000, 0x1003, 0), 14, 256), nullptr, ""},
      {"start song past the songs", with(header("PSID", 2, 0x1000, 0x1003, 0), 16, 3), nullptr,
       "not a PSID or RSID tune: start song 3 of 2"},
      {"data past 64 KiB", with(header("PSID", 2, 0x1000, 0x1003, 0) + QByteArray(0xF001, '\0'), 8, 0x1000), nullptr,
       "not a PSID or RSID tune: its 61441 bytes of data run past 64 KiB from $1000"},
      {"data up to $FFFF", with(header("PSID", 2, 0x1000, 0x1003, 0) + QByteArray(0xF000, '\0'), 8, 0x1000), nullptr,
       ""},
      {"load address in the data, past 64 KiB",
       with(header("PSID", 2, 0x1000, 0x1003, 0), 8, 0) + QByteArray("\x00\xFF", 2) + QByteArray(0x101, '\0'), nullptr,
       "not a PSID or RSID tune: its 257 bytes of data run past 64 KiB from $FF00"},
      {"RSID BASIC program", header("RSID", 2, 0, 0, 0x02), nullptr,
       "a BASIC program, which needs the C64's BASIC ROM"},
      {"RSID BASIC program, engine ran", header("RSID", 2, 0, 0, 0x02), &handler,
       "a BASIC program, which needs the C64's BASIC ROM"},
      {"the BASIC flag on a PSID means nothing", header("PSID", 2, 0x1000, 0x1003, 0x02), nullptr, ""},
      {"version 1 has no flags", header("RSID", 1, 0, 0, 0x02), nullptr, ""},
      {"play 0, init not run yet", header("RSID", 2, 0x1000, 0, 0), nullptr, ""},
      {"play 0, no vector", header("RSID", 2, 0x1000, 0, 0), &none,
       "silent: no play address, and its init routine sets no interrupt handler"},
      {"play 0, vector at empty memory", header("PSID", 2, 0x1000, 0, 0), &brk,
       "silent: no play address, and its init routine sets no interrupt handler"},
      {"play 0, a handler", header("RSID", 2, 0x1000, 0, 0), &handler, ""},
      {"a play address needs no vector", header("PSID", 2, 0x1000, 0x1003, 0), &none, ""},
      {"play 0 on the interrupt model needs no vector", header("RSID", 2, 0x1000, 0, 0), &onInterrupts, ""},
      {"BASIC stays unplayable", header("RSID", 2, 0, 0, 0x02), &onInterrupts,
       "a BASIC program, which needs the C64's BASIC ROM"},
  };
  // The whole reason is compared, so a change to the wording of a message must be made here too.
  for (const auto& c : cases)
    EXPECT_EQ(unplayableReason(c.bytes, c.afterInit), QString::fromLatin1(c.reason)) << c.name;
  EXPECT_EQ(headerStartSong(header("PSID", 2, 0x1000, 0x1003, 0)), 2);
  // Three bytes are too few to reach the start song at offset 16, and the answer is 0.
  EXPECT_EQ(headerStartSong(QByteArray(3, '\0')), 0);
  // The subtunes as the engine counts them: the song count's low byte.
  EXPECT_EQ(headerSubtunes(header("PSID", 2, 0x1000, 0x1003, 0)), 2);
  // 255 is the largest count that fits in the low byte. 256 is 0x0100, whose low byte is 0, and
  // that is reported as 1 subtune.
  EXPECT_EQ(headerSubtunes(with(header("PSID", 2, 0x1000, 0x1003, 0), 14, 255)), 255);
  EXPECT_EQ(headerSubtunes(with(header("PSID", 2, 0x1000, 0x1003, 0), 14, 256)), 1);
  // Only the file's length tells that its data run past 64 KiB.
  EXPECT_EQ(unplayableReason(with(header("PSID", 2, 0x1000, 0x1003, 0), 8, 0x1000), nullptr, 124 + 0xF001),
            QStringLiteral("not a PSID or RSID tune: its 61441 bytes of data run past 64 KiB from $1000"));
}

// The engine's verdict on one file, as the player's start reaches it.
struct Verdict {
  // Empty means that no reason against playing was found.
  QString reason;
  bool constantSignal = false;  // checked for silent verdicts only
};

// Asks the rule twice: first on the header alone, then with what the engine holds once the tune is
// loaded. A file refused on its header never reaches the engine. Only a tune refused on the second
// pass is rendered.
Verdict judge(const QByteArray& file) {
  Verdict v;
  v.reason = unplayableReason(file);
  if (!v.reason.isEmpty()) return v;
  tansy::tansy_init(44100);
  if (tansy::sid_load(reinterpret_cast<const std::uint8_t*>(file.constData()), static_cast<std::int32_t>(file.size()),
                      0) != 0)
    return v;
  // Read after the load, because a tune without a play address in its header gets one only from
  // its init routine. The mask keeps the index within the 64 KiB of memory.
  const AfterInit after{tansy::playaddr, tansy::memory[tansy::playaddr & 0xFFFFu], tansy::sid_uses_interrupts()};
  v.reason = unplayableReason(file, &after);
  if (v.reason.isEmpty()) return v;
  std::vector<std::int16_t> samples(44100);  // one second
  tansy::sid_generate(samples.data(), static_cast<std::int32_t>(samples.size()));
  v.constantSignal = true;
  // Compares with the first sample and not with zero, so a steady level other than zero also
  // counts as constant.
  for (std::int16_t s : samples) v.constantSignal = v.constantSignal && s == samples.front();
  return v;
}

TEST(Playability, SharedTunesThroughTheEngine) {
  const QString shared = QStringLiteral(WAVEMOOR_SHARED_DIR);
  const QStringList roots = {shared + QStringLiteral("/corpus/tunes"), shared + QStringLiteral("/collection/C64Music")};
  int tunes = 0, basic = 0, silent = 0, basicHeaders = 0;
  for (const QString& root : roots) {
    // Name filters ignore case unless told otherwise, so .SID files are visited as well.
    QDirIterator it(root, {QStringLiteral("*.sid")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
      const QByteArray file = f.readAll();
      ++tunes;
      // Reads the BASIC bit straight from the file, apart from the rule under test, so that the
      // two counts can be compared at the end.
      const bool basicFlag = file.startsWith("RSID") && (static_cast<std::uint8_t>(file[119]) & 0x02) != 0;
      basicHeaders += basicFlag ? 1 : 0;
      const Verdict v = judge(file);
      // Adds the path and the verdict to a failure reported further down in this pass of the loop.
      SCOPED_TRACE(path.toStdString() + ": " + v.reason.toStdString());
      if (v.reason.startsWith(QStringLiteral("a BASIC program"))) {
        ++basic;
      } else if (v.reason.startsWith(QStringLiteral("silent"))) {
        ++silent;
        // The check runs one way: a tune called silent must not sound, but a playable tune that
        // renders a constant signal is not reported.
        EXPECT_TRUE(v.constantSignal) << "called silent, but it sounds";
      } else {
        // What remains besides playable tunes would be a malformed header, and the shared tunes
        // are expected to have none.
        EXPECT_TRUE(v.reason.isEmpty());
      }
      // A tune with a play address is always playable by this engine.
      if (headerPlayAddress(file) != 0) {
        // It follows that a BASIC program among these tunes must have a play address of 0.
        EXPECT_TRUE(v.reason.isEmpty());
      }
    }
  }
  if (tunes == 0) {
    // Any value of CI turns the missing tunes into a failure. FAIL returns from the test, so the
    // skip below is for other machines.
    if (std::getenv("CI") != nullptr) FAIL() << "no tunes under " << shared.toStdString();
    GTEST_SKIP() << "no shared tunes here";
  }
  EXPECT_EQ(basic, basicHeaders);
  // Without at least one BASIC program the comparison above could pass as 0 == 0.
  EXPECT_GT(basic, 0);
  // Recorded properties go into the XML report, while the line printed below is for the console.
  RecordProperty("tunes", tunes);
  RecordProperty("basic", basic);
  RecordProperty("silent", silent);
  std::printf("%d tunes: %d BASIC programs, %d silent\n", tunes, basic, silent);
}

}  // namespace
}  // namespace wavemoor::library
