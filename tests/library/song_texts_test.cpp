// The song-length database and the tune-information list: their parsers on
// small texts with the faults real files have, and on the real collection's.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <cstdlib>
#include <cstring>

#include "library/header_text.h"
#include "library/songlengths.h"
#include "library/stil.h"

namespace wl = wavemoor::library;

namespace {

// The macro is a string literal that joins with the one after it at compile time. The closing
// slash lets callers append a bare file name.
QString sharedDocuments() { return QStringLiteral(WAVEMOOR_SHARED_COLLECTION "/C64Music/DOCUMENTS/"); }

// Skips elsewhere, fails under CI, when the shared collection is missing.
bool haveSharedCollection() {
  if (QFileInfo::exists(sharedDocuments())) return true;
  const char* ci = std::getenv("CI");
  // Only the exact value "true" counts here. ADD_FAILURE records the failure without returning, so
  // the caller still gets false and stops before it opens a file.
  if (ci && std::strcmp(ci, "true") == 0) ADD_FAILURE() << "missing " << sharedDocuments().toStdString();
  return false;
}

TEST(SongLengthText, ParsesMinutesSecondsAndFractions) {
  struct Case {
    const char* text;
    std::int32_t ms;
  };
  // A fraction is read by its place: .5 is 500 ms and .007 is 7 ms, so 1:02.5 gives 62000 + 500 =
  // 62500. Seconds take two digits below 60, a mark such as (G) may follow if its bracket is
  // closed, and anything else gives -1.
  const Case cases[] = {
      // clang-format off
      {"0:00", 0},       {"3:10", 190000},   {"12:05", 725000}, {"1:02.5", 62500}, {"1:02.500", 62500},
      {"0:01.007", 1007}, {"2:30(G)", 150000}, {"1:60", -1},      {"1:5", -1},       {":10", -1},
      {"1:10.", -1},     {"1:10x", -1},      {"abc", -1},       {"", -1},          {"1:10(G", -1},
      // clang-format on
  };
  for (const Case& c : cases) EXPECT_EQ(wl::parseLengthMs(c.text, c.text + std::strlen(c.text)), c.ms) << c.text;
  // Milliseconds are cut off, not rounded: 62999 stays 1:02. Minutes run on past 59, as there is
  // no hours field.
  EXPECT_EQ(wl::lengthText(62999), QStringLiteral("1:02"));
  EXPECT_EQ(wl::lengthText(3600000), QStringLiteral("60:00"));
}

TEST(SongLengthDatabase, KeepsEveryReadableEntryAndSkipsTheRest) {
  // The section line and the comment count neither as entries nor as skipped. The two good lines
  // show that a carriage return, surrounding spaces and hex digits of either case are accepted.
  const QByteArray text =
      "[Database]\r\n"
      "; /A.sid\r\n"
      "0123456789abcdef0123456789ABCDEF=1:00 0:30.250\r\n"
      "ffffffffffffffffffffffffffffffff=\n"         // no lengths
      "fffffffffffffffffffffffffffffff=1:00\n"      // 31 digits
      "gggggggggggggggggggggggggggggggg=1:00\n"     // not hex
      "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee=1:00 zz\n"  // a bad length spoils the line
      "garbage without an equals sign\n"
      "  dddddddddddddddddddddddddddddddd=0:05  \n"
      "cccccccccccccccccccccccccccccccc=0:0";  // cut off mid-line
  wl::SongLengths db;
  db.parse(text);
  EXPECT_EQ(db.size(), 2u);
  // The six are the line without lengths, the short key, the key that is not hex, the bad second
  // length, the line without an equals sign and the last line, whose seconds have one digit.
  EXPECT_EQ(db.skippedLines(), 6u);
  const wl::Md5 a = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  // Must be an ASSERT, since the next line dereferences the pointer.
  ASSERT_NE(db.lengths(a), nullptr);
  EXPECT_EQ(*db.lengths(a), (std::vector<std::int32_t>{60000, 30250}));
  wl::Md5 d{};
  d.fill(0xdd);
  ASSERT_NE(db.lengths(d), nullptr);
  wl::Md5 e{};
  e.fill(0xee);
  // The valid 1:00 before the bad length is not kept either, so a tune never gets a partial list.
  EXPECT_EQ(db.lengths(e), nullptr);
}

TEST(SongLengthDatabase, TheCollectionsDatabase) {
  if (!haveSharedCollection()) GTEST_SKIP() << "no shared collection";
  wl::SongLengths db;
  ASSERT_TRUE(db.load(sharedDocuments() + QStringLiteral("Songlengths.md5")));
  // An exact count ties the test to the shared copy of the database; replacing that copy means
  // changing this number.
  EXPECT_EQ(db.size(), 50627u);
  EXPECT_EQ(db.skippedLines(), 0u);
  wl::Md5 md5{};
  // Goes the whole way from a tune file to its lengths: the file's MD5 is the key, and the values
  // are 0:08 and 0:58.
  ASSERT_TRUE(wl::md5OfFile(QStringLiteral(WAVEMOOR_SHARED_COLLECTION "/C64Music/GAMES/G-L/Kokotoni_Wilf.sid"), md5));
  ASSERT_NE(db.lengths(md5), nullptr);
  EXPECT_EQ(*db.lengths(md5), (std::vector<std::int32_t>{8000, 58000}));
}

TEST(TuneInformationList, BlocksSectionsAndStrayLines) {
  // The byte DF is a Latin-1 sharp s, which is not valid UTF-8 here and must still come out as
  // U+00DF.
  const QByteArray text =
      "####\n# header\n####\n"
      "stray line before any block\n"
      "/DEMOS/A.sid\n"
      "  TITLE: Blue Danube\n"
      " ARTIST: Johann Strau\xdf\n"
      "\n"
      "/DEMOS/B.sid\n"
      "(#1)\n"
      "   NAME: One\n"
      "(#2)\n"
      "COMMENT: Two,\n"
      "         continued\n"
      "\n"
      "another stray line\n"
      "/DEMOS/C.sid\n"
      "COMMENT: before the subtunes\n"
      "(#3)\n"
      "  TITLE: Three";
  wl::Stil stil;
  stil.parse(text);
  EXPECT_EQ(stil.size(), 3);
  // One stray line stands before the first block. The other follows a blank line, which has closed
  // the block of B.sid.
  EXPECT_EQ(stil.skippedLines(), 2u);
  const wl::StilEntry* a = stil.entry(QStringLiteral("/DEMOS/A.sid"));
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->sections.size(), 1u);
  EXPECT_EQ(a->sections[0].text, QStringLiteral(u"  TITLE: Blue Danube\n ARTIST: Johann Strau\u00df"));
  const wl::StilEntry* b = stil.entry(QStringLiteral("/DEMOS/B.sid"));
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->sections.size(), 2u);
  EXPECT_EQ(b->sections[1].subtune, 2);
  // Line breaks and indentation inside a section are kept, but the blank line that ends the block
  // is not.
  EXPECT_EQ(b->sections[1].text, QStringLiteral("COMMENT: Two,\n         continued"));
  const wl::StilEntry* c = stil.entry(QStringLiteral("/DEMOS/C.sid"));
  ASSERT_NE(c, nullptr);
  // text() joins the sections again and writes each subtune's marker back. The section before the
  // first marker belongs to no subtune and gets none.
  EXPECT_EQ(c->text(), QStringLiteral("COMMENT: before the subtunes\n(#3)\n  TITLE: Three"));
  EXPECT_EQ(stil.entry(QStringLiteral("/DEMOS/D.sid")), nullptr);
}

TEST(TuneInformationList, TheCollectionsList) {
  if (!haveSharedCollection()) GTEST_SKIP() << "no shared collection";
  wl::Stil stil;
  ASSERT_TRUE(stil.load(sharedDocuments() + QStringLiteral("STIL.txt")));
  // A lower bound is enough to show that the list was read, and it survives small changes to the
  // list.
  EXPECT_GT(stil.size(), 10000);
  const wl::StilEntry* e = stil.entry(QStringLiteral("/DEMOS/A-F/C_C_S_Digihits.sid"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->sections.front().subtune, 1);
  EXPECT_TRUE(e->text().contains(QStringLiteral(u"An der sch\u00f6nen blauen Donau")));
}

TEST(HeaderText, Utf8WhereValidElseLatin1) {
  struct Case {
    const char* raw;
    QString shown;
  };
  // A lone F6 is not valid UTF-8 and is read as Latin-1, while C3 B6 is valid, so both spellings
  // give the same name. Control characters are dropped, but the spaces beside them stay.
  const Case cases[] = {
      {"Jens Bj\xf6rnhager", QStringLiteral(u"Jens Bj\u00f6rnhager")},
      {"Jens Bj\xc3\xb6rnhager", QStringLiteral(u"Jens Bj\u00f6rnhager")},
      {"plain", QStringLiteral("plain")},
      {"\x01 padded \x1f", QStringLiteral(" padded ")},
      {"", QString()},
  };
  for (const Case& c : cases) EXPECT_EQ(wl::headerText(c.raw), c.shown) << c.raw;
}

}  // namespace
