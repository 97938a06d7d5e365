/*
 * Checks how a tune's path leads to its name, chart rank and playing time, and how its author is
 * read from its header. The chart test compares the catalogue's two tables with a fixed list of
 * rows and asks the path lookups for the same entries. Two parameterised tests then take literal
 * cases: one uses paths as plain text, the other writes header bytes to a temporary file and reads
 * the author back. The last test gives the author read a folder, a FIFO, an endless device and a
 * missing file, on a second thread so that a blocked read is noticed.
 */
#include "library/catalogue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cctype>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <unistd.h>
#include <vector>

#include "tests/support/psid_image.h"

namespace wl = wavemoor::library;

// Readable values in failure messages.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// One expected chart entry. The name is the file name without folder or extension, underscores
// included, because it serves both as the key in the catalogue's tables and as the stem of the
// path built by tunePath().
struct ChartRow {
  const char* name;
  int rank;
  int seconds;  // -1: no playing time known
};

// The chart with its playing times, as the player ships it.
constexpr ChartRow kExpectedChart[] = {
    // clang-format off
    {"Commando",                    1,  235},
    {"Monty_on_the_Run",            2,  350},
    {"Last_Ninja_2",                3,  267},
    {"International_Karate",        4,  645},
    {"Wizball",                     5,   60},
    {"Great_Giana_Sisters",         6,  221},
    {"Delta",                       7,  682},
    {"Turrican",                    8,   99},
    {"Sanxion",                     9,  334},
    {"Last_Ninja",                 10,  292},
    {"Green_Beret",                11,  213},
    {"Uridium",                    12,   60},
    {"Arkanoid",                   13,  142},
    {"Ghosts_n_Goblins",           14,  147},
    {"R-Type",                     15,  131},
    {"Barbarian",                  16,  377},
    {"Crazy_Comets",               17,  276},
    {"Ocean_Loader_2",             18,  253},
    {"Turbo_Outrun",               19,  475},
    {"IK_Plus",                    20,   -1},
    {"Robocop",                    21,  193},
    {"Lightforce",                 22,  433},
    {"Parallax",                   23,  683},
    {"Katakis",                    24,  333},
    {"Thing_on_a_Spring",          25,  218},
    {"Cybernoid_II",               26,  346},
    {"Cybernoid",                  27,  400},
    {"Creatures",                  28,   75},
    {"Lemmings",                   29,   60},
    {"Maniac_Mansion",             30,   88},
    {"Knucklebusters",             31, 1002},
    {"Flash_Gordon",               32,  388},
    {"Warhawk",                    33,  264},
    {"Ghouls_n_Ghosts",            34,  259},
    {"Auf_Wiedersehen_Monty",      35,  368},
    {"Nemesis_the_Warlock",        36,  412},
    {"Cobra",                      37,  186},
    {"Platoon",                    38,  123},
    {"Game_Over",                  39,  310},
    {"Bionic_Commando",            40,   60},
    {"Lazy_Jones",                 41,   60},
    {"Paperboy",                   42,   76},
    {"Silkworm",                   43,  142},
    {"Comic_Bakery",               44,  189},
    {"Flimbos_Quest",              45,  115},
    {"Flimbos_Quest_Intro",        46,  137},
    {"Jet_Set_Willy",              47,  177},
    {"Forbidden_Forest",           48,   91},
    {"Zak_McKracken",              49,   86},
    {"Impossible_Mission_II",      50,   60},
    {"Spellbound",                 51,  341},
    {"Master_of_Magic",            52,  321},
    {"Zoids",                      53,  304},
    {"Myth",                       54,  266},
    {"Hawkeye",                    55,  385},
    {"Trap",                       56,  586},
    {"Mega_Apocalypse",            57,  441},
    {"Dominator",                  58,  217},
    {"Supremacy",                  59,  231},
    {"Terra_Cresta",               60,  221},
    {"Firelord",                   61,  170},
    {"Driller",                    62,  521},
    {"Thrust",                     63,  402},
    {"Hades_Nebula",               64,   99},
    {"Saboteur_II",                65,  258},
    {"Vendetta",                   66,  354},
    {"Mikie",                      67,  289},
    {"Ping_Pong",                  68,   60},
    {"Krakout",                    69,  170},
    {"Robocop_3",                  70,  235},
    {"Rasputin",                   71,  307},
    {"ACE_II",                     72,  312},
    {"Chimera",                    73,  219},
    {"Scumball",                   74,   75},
    {"Deflektor",                  75,  171},
    {"Ocean_Loader_4",             76,  192},
    {"Short_Circuit",              77,  241},
    {"Rambo_First_Blood_Part_II",  78,  216},
    {"Battle_of_Britain",          79,  231},
    {"Athena",                     80,  120},
    {"Kentilla",                   81,  779},
    {"Human_Race",                 82,  164},
    {"Phantoms_of_the_Asteroid",   83,  255},
    {"Raw_Recruit",                84,  110},
    {"Gauntlet_III",               85,  135},
    {"Acid",                       86,   76},
    {"Rubicon",                    87,  245},
    {"Glider_Rider",               88,  100},
    {"Quedex",                     89,  241},
    {"Thanatos",                   90,   60},
    {"Mutants",                    91,  250},
    {"Gem_X",                      92,  244},
    {"Grand_Monster_Slam",         93,  218},
    {"Agent_X_II",                 94,  154},
    {"Bangkok_Knights",            95,  383},
    {"Soldier_of_Fortune",         96,   91},
    {"Zoolook",                    97,  259},
    {"Tusker",                     98,  340},
    {"One_Man_and_his_Droid",      99,  347},
    {"Treasure_Island_Dizzy",     100,   60},
    {"Dragons_Lair_Part_II",      101,   62},
    // clang-format on
};

// Nothing here creates a file at this place: rank and duration are expected to come from the
// path's text alone. Latin-1 is enough for the chart's names, which are plain ASCII.
QString tunePath(const char* name) { return QStringLiteral("/opt/wavemoor/sids/%1.sid").arg(QLatin1String(name)); }

// The sizes and the row lookups work together. The rows have distinct names, so once each is found
// and the size equals the row count, there is no room for an extra entry. A change to the chart
// needs its row and both counts here changed together.
TEST(Catalogue, TablesHoldEveryChartEntryAndNothingElse) {
  EXPECT_EQ(wl::topRankings().size(), 101);
  // One fewer than the rankings: IK_Plus has a rank but no known playing time.
  EXPECT_EQ(wl::trackLengths().size(), 100);
  for (const ChartRow& row : kExpectedChart) {
    SCOPED_TRACE(row.name);
    const QString name = QLatin1String(row.name);
    EXPECT_EQ(wl::topRankings().value(name, -1), row.rank);
    // The fallback of -1 is the same value that marks an unknown time in the rows, so this line
    // also checks that IK_Plus is absent from the table. Every other row must be found with its
    // own seconds.
    EXPECT_EQ(wl::trackLengths().value(name, -1), row.seconds);
    // The path rules reach the same entries.
    EXPECT_EQ(wl::rankForFile(tunePath(row.name)), row.rank);
    // A tune without a known time is given 180 seconds. IK_Plus, with -1 in its row, must
    // therefore give 180.0, while Commando gives its own 235.0.
    EXPECT_EQ(wl::durationForFile(tunePath(row.name)), row.seconds < 0 ? 180.0 : double(row.seconds));
  }
}

// A path and what it should yield. A tune outside the chart is expected at rank 999 and 180
// seconds, so those two values together mean that the name matched no entry.
struct NameCase {
  const char* path;
  const char* tuneName;
  const char* displayName;
  int rank;
  double seconds;
};

// Makes a failing case show its path. The cases have no name generator and are otherwise told
// apart only by their index.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.path; }

class CatalogueNames : public testing::TestWithParam<NameCase> {};

TEST_P(CatalogueNames, PathGivesNameDisplayNameRankAndLength) {
  const NameCase& c = GetParam();
  // The case strings are UTF-8, which matters for the umlauts in the last case; reading them as
  // Latin-1 would split each umlaut into two characters.
  const QString path = QString::fromUtf8(c.path);
  EXPECT_EQ(wl::tuneName(path), QString::fromUtf8(c.tuneName));
  EXPECT_EQ(wl::displayName(path), QString::fromUtf8(c.displayName));
  EXPECT_EQ(wl::rankForFile(path), c.rank);
  // Exact comparison of doubles is sound here, since the expected values are whole seconds and a
  // double holds those exactly.
  EXPECT_EQ(wl::durationForFile(path), c.seconds);
}

// Letter case counts in the name but not in the extension: "Commando.SID" ranks 1, "commando.sid"
// is unranked. Only the last extension goes, so "A.B.sid" leaves "A.B". The two Flimbos_Quest
// tunes show that a name must match whole, not by its beginning. For display each underscore
// becomes one space and existing spaces stay, so " _Odd_ " turns into "Odd" with two spaces on
// either side.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogueNames,
    testing::Values(NameCase{"/x/sids/IK_Plus.sid", "IK_Plus", "IK Plus", 20, 180.0},
                    NameCase{"/x/sids/commando.sid", "commando", "commando", 999, 180.0},  // keys are case-sensitive
                    NameCase{"/x/sids/Commando.SID", "Commando", "Commando", 1, 235.0},
                    NameCase{"/x/sids/R-Type.sid", "R-Type", "R-Type", 15, 131.0},
                    NameCase{"/x/sids/A.B.sid", "A.B", "A.B", 999, 180.0},
                    NameCase{"/x/sids/Flimbos_Quest_Intro.sid", "Flimbos_Quest_Intro", "Flimbos Quest Intro", 46,
                             137.0},
                    NameCase{"/x/sids/Flimbos_Quest.sid", "Flimbos_Quest", "Flimbos Quest", 45, 115.0},
                    NameCase{"/x/sids/Last_Ninja_2.sid", "Last_Ninja_2", "Last Ninja 2", 3, 267.0},
                    NameCase{"/x/sids/Knucklebusters.sid", "Knucklebusters", "Knucklebusters", 31, 1002.0},
                    NameCase{"/x/Wizball", "Wizball", "Wizball", 5, 60.0},         // no extension: the whole name
                    NameCase{"/x/ _Odd_ .sid", " _Odd_ ", "  Odd  ", 999, 180.0},  // nothing trimmed
                    NameCase{"/x/Dürer_Täler.sid", "Dürer_Täler", "Dürer Täler", 999, 180.0}));

// A tune header of `size` bytes whose author field (32 bytes at 54) starts
// with `field`; bytes past the field's 32 run on into the next field.
QByteArray headerWithAuthor(const QByteArray& field, int size = 124) {
  // Splitting at 32 lets a case fill the author field with no NUL to end it. With 32 x's and
  // "tail", the x's fill the author and "tail" starts the released field, so a read that overruns
  // the field would show it.
  wavemoor::testing::PsidSpec fields;
  fields.author = field.left(32).toStdString();
  fields.released = field.mid(32).toStdString();
  std::vector<std::uint8_t> bytes = wavemoor::testing::buildPsid(fields);
  // Cuts or zero-pads the image to exactly the size asked for. The default of 124 is accepted as a
  // tune, whereas 123 is one byte too short and must give no author.
  bytes.resize(static_cast<std::size_t>(size), 0);
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), size);
}

// The file's whole contents and the author expected from them. An empty author stands both for a
// refused file and for a tune whose author field is blank.
struct AuthorCase {
  const char* what;
  QByteArray file;
  QString author;
};

void PrintTo(const AuthorCase& c, std::ostream* os) { *os << c.what; }

class CatalogueAuthor : public testing::TestWithParam<AuthorCase> {};

TEST_P(CatalogueAuthor, ReadFromTheHeader) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile file(dir.filePath(QStringLiteral("t.sid")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(GetParam().file);
  // Closing flushes what QFile has buffered. The author read opens the file again by name and
  // could otherwise find it still empty.
  file.close();
  EXPECT_EQ(wl::authorFromFile(file.fileName()), GetParam().author);
}

// Control characters are stripped at the ends but kept inside, and spaces survive, so "Chris \x80"
// gives "Chris " with its space. Bytes that form valid UTF-8 are decoded as such, others as
// Latin-1. The text ends at the first NUL: "Tim", 28 NULs and \xff fill the 32 bytes, yet only
// "Tim" is read. The PSID text is 143 bytes long, so its length alone cannot be why it is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogueAuthor,
    testing::Values(
        AuthorCase{"padded", headerWithAuthor("Rob Hubbard"), QStringLiteral("Rob Hubbard")},
        // A file that is no tune has no author, whatever its bytes say.
        AuthorCase{"123 bytes", headerWithAuthor("Ben Daglish", 123), QString()},
        AuthorCase{"a text starting PSID",
                   QByteArray("PSID this is just a text file, whose author field is text too. ") + QByteArray(80, 'x'),
                   QString()},
        AuthorCase{"empty file", QByteArray(), QString()}, AuthorCase{"all NUL", headerWithAuthor(""), QString()},
        AuthorCase{"full field", headerWithAuthor(QByteArray(32, 'x') + "tail"), QString(32, QLatin1Char('x'))},
        AuthorCase{"leading spaces", headerWithAuthor("  Jeroen"), QStringLiteral("  Jeroen")},
        AuthorCase{"controls at ends",
                   headerWithAuthor("\x01\x1f\x7f"
                                    "Mar\tt\x7f"
                                    "in\r\n"),
                   QStringLiteral("Mar\tt\x7f"
                                  "in")},
        AuthorCase{"byte $80", headerWithAuthor("Chris \x80"), QStringLiteral("Chris ")},
        AuthorCase{"Latin-1 letter", headerWithAuthor("J\xe9r\xf4me"), QStringLiteral(u"J\u00e9r\u00f4me")},
        AuthorCase{"UTF-8 letter", headerWithAuthor("Bj\xc3\xb6rn"), QStringLiteral(u"Bj\u00f6rn")},
        AuthorCase{"high byte in padding", headerWithAuthor(QByteArray("Tim") + QByteArray(28, '\0') + "\xff"),
                   QStringLiteral("Tim")}),
    [](const testing::TestParamInfo<AuthorCase>& param) {
      // GoogleTest accepts only letters, digits and underscores in a test name, so other
      // characters are replaced: "byte $80" becomes "byte__80". The descriptions must stay
      // distinct after this replacement, since duplicate names are rejected.
      std::string name = param.param.what;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// Each entry has a .sid name, so the name gives no hint that it is not a tune. Opening a FIFO for
// reading normally waits for a writer, and /dev/zero has no end, so a plain open and read to the
// end would hang on either.
TEST(CatalogueAuthorFile, ThingsThatAreNoTuneFileGiveNoAuthorWithoutBlocking) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.filePath(QStringLiteral("folder.sid"));
  const QString fifo = dir.filePath(QStringLiteral("fifo.sid"));
  const QString device = dir.filePath(QStringLiteral("device.sid"));
  ASSERT_TRUE(QDir().mkdir(folder));
  // Owner read and write permission rules out a refused open as the reason for the empty author.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));

  for (const QString& path : {folder, fifo, device, dir.filePath(QStringLiteral("missing.sid"))}) {
    SCOPED_TRACE(path.toStdString());
    // The explicit async policy forces a separate thread. Under a deferred policy the read would
    // start only at get(), and the timed wait below could not catch a block. The lambda holds its
    // own copy of the path.
    auto author = std::async(std::launch::async, [path] { return wl::authorFromFile(path); });
    if (author.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the author read blocked";
      // Release a reader stuck on the FIFO so the test can end.
      const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
      // A non-blocking open for writing fails when nobody has the FIFO open for reading, hence the
      // check. If it succeeds, the waiting reader's open can complete, and closing this end lets
      // it see end of file.
      if (fd >= 0) ::close(fd);
    }
    // get() waits for the reader to finish, even after a timeout has been reported, which is why a
    // stuck reader has to be released first. Null and empty strings compare equal, so either
    // counts as no author.
    EXPECT_EQ(author.get(), QString());
  }
}

}  // namespace
