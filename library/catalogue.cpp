/*
 * Answers what the player knows of a tune from its path: name, chart rank, playing time and
 * author. One constexpr table, kChart, is the source for rank and time; topRankings and
 * trackLengths each turn it into a hash on their first call. The lookups reduce a path with
 * tuneName and use the result as the key, so the folder a tune lies in plays no part. The author
 * comes from the file's own header instead, read again on each call.
 */
#include "library/catalogue.h"

#include "library/header_text.h"

#include <QFile>
#include <QFileInfo>

#include "library/sid_header.h"
#include "library/tune_file.h"

namespace wavemoor::library {

namespace {

// Marks a chart row without a known time, as for IK_Plus. trackLengths leaves such a row out, so
// this value never reaches a caller as a duration.
constexpr int kNoLength = -1;

struct ChartEntry {
  const char* name;  // tune name: file name less its extension, case as shipped
  int rank;          // place in the "Top 100" chart (101 places)
  int seconds;       // playing time, kNoLength where none is known
};

// The chart in rank order, with each tune's playing time beside it.
constexpr ChartEntry kChart[] = {
    // clang-format off
    // tune name                  rank    seconds
    {"Commando",                    1,       235},
    {"Monty_on_the_Run",            2,       350},
    {"Last_Ninja_2",                3,       267},
    {"International_Karate",        4,       645},
    {"Wizball",                     5,        60},
    {"Great_Giana_Sisters",         6,       221},
    {"Delta",                       7,       682},
    {"Turrican",                    8,        99},
    {"Sanxion",                     9,       334},
    {"Last_Ninja",                 10,       292},
    {"Green_Beret",                11,       213},
    {"Uridium",                    12,        60},
    {"Arkanoid",                   13,       142},
    {"Ghosts_n_Goblins",           14,       147},
    {"R-Type",                     15,       131},
    {"Barbarian",                  16,       377},
    {"Crazy_Comets",               17,       276},
    {"Ocean_Loader_2",             18,       253},
    {"Turbo_Outrun",               19,       475},
    {"IK_Plus",                    20, kNoLength},
    {"Robocop",                    21,       193},
    {"Lightforce",                 22,       433},
    {"Parallax",                   23,       683},
    {"Katakis",                    24,       333},
    {"Thing_on_a_Spring",          25,       218},
    {"Cybernoid_II",               26,       346},
    {"Cybernoid",                  27,       400},
    {"Creatures",                  28,        75},
    {"Lemmings",                   29,        60},
    {"Maniac_Mansion",             30,        88},
    {"Knucklebusters",             31,      1002},
    {"Flash_Gordon",               32,       388},
    {"Warhawk",                    33,       264},
    {"Ghouls_n_Ghosts",            34,       259},
    {"Auf_Wiedersehen_Monty",      35,       368},
    {"Nemesis_the_Warlock",        36,       412},
    {"Cobra",                      37,       186},
    {"Platoon",                    38,       123},
    {"Game_Over",                  39,       310},
    {"Bionic_Commando",            40,        60},
    {"Lazy_Jones",                 41,        60},
    {"Paperboy",                   42,        76},
    {"Silkworm",                   43,       142},
    {"Comic_Bakery",               44,       189},
    {"Flimbos_Quest",              45,       115},
    {"Flimbos_Quest_Intro",        46,       137},
    {"Jet_Set_Willy",              47,       177},
    {"Forbidden_Forest",           48,        91},
    {"Zak_McKracken",              49,        86},
    {"Impossible_Mission_II",      50,        60},
    {"Spellbound",                 51,       341},
    {"Master_of_Magic",            52,       321},
    {"Zoids",                      53,       304},
    {"Myth",                       54,       266},
    {"Hawkeye",                    55,       385},
    {"Trap",                       56,       586},
    {"Mega_Apocalypse",            57,       441},
    {"Dominator",                  58,       217},
    {"Supremacy",                  59,       231},
    {"Terra_Cresta",               60,       221},
    {"Firelord",                   61,       170},
    {"Driller",                    62,       521},
    {"Thrust",                     63,       402},
    {"Hades_Nebula",               64,        99},
    {"Saboteur_II",                65,       258},
    {"Vendetta",                   66,       354},
    {"Mikie",                      67,       289},
    {"Ping_Pong",                  68,        60},
    {"Krakout",                    69,       170},
    {"Robocop_3",                  70,       235},
    {"Rasputin",                   71,       307},
    {"ACE_II",                     72,       312},
    {"Chimera",                    73,       219},
    {"Scumball",                   74,        75},
    {"Deflektor",                  75,       171},
    {"Ocean_Loader_4",             76,       192},
    {"Short_Circuit",              77,       241},
    {"Rambo_First_Blood_Part_II",  78,       216},
    {"Battle_of_Britain",          79,       231},
    {"Athena",                     80,       120},
    {"Kentilla",                   81,       779},
    {"Human_Race",                 82,       164},
    {"Phantoms_of_the_Asteroid",   83,       255},
    {"Raw_Recruit",                84,       110},
    {"Gauntlet_III",               85,       135},
    {"Acid",                       86,        76},
    {"Rubicon",                    87,       245},
    {"Glider_Rider",               88,       100},
    {"Quedex",                     89,       241},
    {"Thanatos",                   90,        60},
    {"Mutants",                    91,       250},
    {"Gem_X",                      92,       244},
    {"Grand_Monster_Slam",         93,       218},
    {"Agent_X_II",                 94,       154},
    {"Bangkok_Knights",            95,       383},
    {"Soldier_of_Fortune",         96,        91},
    {"Zoolook",                    97,       259},
    {"Tusker",                     98,       340},
    {"One_Man_and_his_Droid",      99,       347},
    {"Treasure_Island_Dizzy",     100,        60},
    {"Dragons_Lair_Part_II",      101,        62},
    // clang-format on
};

// Compares each row's rank with a counter that starts at 1 and steps after every comparison. With
// ranks 1, 2, 4 the third row meets an expected 3 and the result is false, which stops the build.
constexpr bool ranksRunInOrder() {
  int expected = 1;
  for (const ChartEntry& e : kChart)
    if (e.rank != expected++) return false;
  return true;
}
// A row added in the middle means renumbering those after it and changing this 101 as well. Names
// are not checked: one entered twice would compile, and the later row would replace the earlier in
// the hashes.
static_assert(std::size(kChart) == 101, "the chart has 101 places");
static_assert(ranksRunInOrder(), "ranks are 1..101, each once");

// The PSID/RSID header holds the author as 32 bytes at offset 54.
// The header and the two bytes after it, which hold the load address where
// the header has none: enough for the header's every check.
constexpr std::size_t kHeaderRead = kSidHeaderBytes + 2;

}  // namespace

// The initialiser runs once, on the first call, and C++ makes concurrent first calls wait for it.
// The table is static, so the returned reference stays good after the call.
const QHash<QString, int>& topRankings() {
  static const QHash<QString, int> table = [] {
    QHash<QString, int> t;
    t.reserve(std::size(kChart));
    for (const ChartEntry& e : kChart) t.insert(QString::fromLatin1(e.name), e.rank);
    return t;
  }();
  return table;
}

// Built like topRankings, but rows with kNoLength are skipped. Absence from this hash is thus the
// one sign of an unknown time, for charted and uncharted tunes alike.
const QHash<QString, int>& trackLengths() {
  static const QHash<QString, int> table = [] {
    QHash<QString, int> t;
    t.reserve(std::size(kChart));
    for (const ChartEntry& e : kChart)
      if (e.seconds != kNoLength) t.insert(QString::fromLatin1(e.name), e.seconds);
    return t;
  }();
  return table;
}

// Cuts after the last slash, then before the last dot: in "/music/Cobra.sid" the slash is at 6,
// mid(7) gives "Cobra.sid", and the dot at 5 leaves "Cobra". Without a slash lastIndexOf gives -1,
// so the cut starts at 0.
QString tuneName(const QString& path) {
  const QString file = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  // A leading dot starts a hidden name, not an extension.
  const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
  // No dot gives -1 and a leading one 0, so both keep the whole name; "a.b.sid" becomes "a.b".
  return dot > 0 ? file.left(dot) : file;
}

// For showing only: "Last_Ninja_2" becomes "Last Ninja 2", which no longer matches a table key.
QString displayName(const QString& path) {
  QString name = tuneName(path);
  name.replace(QLatin1Char('_'), QLatin1Char(' '));
  return name;
}

// Keys compare by case: "Cobra.sid" gets 37, "cobra.sid" 999.
int rankForFile(const QString& path) { return topRankings().value(tuneName(path), kUnrankedRank); }

double durationForFile(const QString& path) {
  const auto& lengths = trackLengths();
  const auto it = lengths.constFind(tuneName(path));
  // IK_Plus has rank 20 but no time, so it gets 180.0 here like a tune outside the chart.
  return it == lengths.cend() ? kDefaultLength : static_cast<double>(*it);
}

std::optional<QString> tuneAuthor(const QString& path) {
  std::vector<std::uint8_t> header;
  if (!readFileBounded(QFile::encodeName(path).toStdString(), kHeaderRead, header)) return std::nullopt;
  SidHeader h;
  // The buffer holds only the start of the file, so the real length is passed beside it. A
  // non-empty result is the reason for refusal, and h is used only when there is none.
  if (!readSidHeader(header.data(), header.size(), h, static_cast<std::uint64_t>(QFileInfo(path).size())).empty())
    return std::nullopt;
  // The length of 32 bounds the field, since an author that fills it has no closing NUL. A blank
  // field gives an empty string, not nullopt; authorFromFile makes the two alike.
  return headerText(QByteArrayView(h.author, 32));
}

QString authorFromFile(const QString& path) { return tuneAuthor(path).value_or(QString()); }

}  // namespace wavemoor::library
