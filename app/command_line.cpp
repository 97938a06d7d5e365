/*
 * Turns the argument list into a CommandLine in one pass from left to right, and tells from the
 * environment whether a window can be opened. Parsing prints nothing and does not stop at a
 * mistake: the first one is kept in `error` and the rest is still read, so the caller decides what
 * a mistake means. run() in launch.cpp relies on this, since it parses once before the toolkit has
 * started and once after. The text functions only return their strings; printing is left to the
 * caller.
 */
#include "app/command_line.h"

#include <cstdlib>
#include <cstring>

#ifndef WAVEMOOR_VERSION
// Used when the build defines no version, so that the string literals joined in versionText()
// still compile.
#define WAVEMOOR_VERSION "0"
#endif

namespace wavemoor::app {

// The order of the tests below matters: open-ended states (search words, a pending subtune) come
// before any option is recognised, and plain file names before the options that start with "-".
CommandLine parseCommandLine(const QStringList& arguments) {
  CommandLine line;
  bool optionsEnded = false;
  bool subtuneNext = false;
  // Accepts 1 to 256. Anything else leaves the subtune as it was and keeps the text for the
  // message: "--subtune=0" is reported whole, and the two arguments "--subtune" and "300" as
  // "--subtune 300".
  auto takeSubtune = [&line](const QString& text, const QString& argument) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (ok && n >= 1 && n <= 256)
      line.subtune = n;
    else if (line.error.isEmpty())
      line.error = argument;
  };
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments.at(i);
    // Tested first, so even "--scan" or "--" after --search is a word to find; --collection
    // therefore has to come before --search.
    if (line.search) {
      line.searchWords << argument;  // every argument after --search is a word to find
    } else if (subtuneNext) {
      // The argument after --subtune is used up whatever it looks like: "--subtune --help" is a
      // bad number, not a request for help.
      subtuneNext = false;
      takeSubtune(argument, QStringLiteral("--subtune ") + argument);
    } else if (!optionsEnded && argument == QLatin1String("--subtune")) {
      subtuneNext = true;
    } else if (!optionsEnded && argument.startsWith(QLatin1String("--subtune="))) {
      takeSubtune(argument.mid(10), argument);
    } else if (!optionsEnded && argument == QLatin1String("--collection")) {
      if (i + 1 < arguments.size())
        line.collection = arguments.at(++i);
      else if (line.error.isEmpty())
        line.error = argument;
    } else if (!optionsEnded && argument.startsWith(QLatin1String("--collection="))) {
      // 13 is the length of "--collection=". With nothing after the "=" the folder stays empty,
      // which callers treat as not given.
      line.collection = argument.mid(13);
    } else if (!optionsEnded &&
               (argument == QLatin1String("--export-library") || argument == QLatin1String("--import-library"))) {
      // Both options share this code through a reference to the field to fill. When no value
      // follows, the bare option name becomes the error, and run() recognises it by that name.
      QString& target = argument == QLatin1String("--export-library") ? line.exportLibrary : line.importLibrary;
      if (i + 1 < arguments.size())
        target = arguments.at(++i);
      else if (line.error.isEmpty())
        line.error = argument;
    } else if (!optionsEnded && argument.startsWith(QLatin1String("--export-library="))) {
      line.exportLibrary = argument.mid(17);
    } else if (!optionsEnded && argument.startsWith(QLatin1String("--import-library="))) {
      line.importLibrary = argument.mid(17);
    } else if (!optionsEnded && argument == QLatin1String("--scan")) {
      line.scan = true;
    } else if (!optionsEnded && argument == QLatin1String("--search")) {
      // A lone "-" counts as a file name. Once the options have ended everything lands here, so a
      // second "--" is a file too.
      line.search = true;
    } else if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
      line.files << argument;
    } else if (argument == QLatin1String("--")) {
      optionsEnded = true;
    } else if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
      line.help = true;
    } else if (argument == QLatin1String("--version")) {
      line.version = true;
    } else if (argument == QLatin1String("--list-tunes")) {
      line.listTunes = true;
    } else if (line.error.isEmpty()) {
      line.error = argument;
    }
  }
  // The loop ended while --subtune was still waiting for its number.
  if (subtuneNext && line.error.isEmpty()) line.error = QStringLiteral("--subtune");
  return line;
}

QString usageText() {
  return QStringLiteral(
      "Usage: wavemoor [OPTION]... [FILE]...\n"
      "Plays Commodore 64 music (PSID and RSID tune files) in a window.\n"
      "\n"
      "  FILE...        tune files to add to the list and play, as \"+ Add New\" does;\n"
      "                 when Wavemoor already runs, they go to the running player\n"
      "  --subtune N    start the first FILE at its subtune N (counted from 1)\n"
      "  --list-tunes   print the shipped tunes the player finds, in chart order, and exit\n"
      "  --collection DIR  the listener's collection folder (C64Music or the folder above it);\n"
      "                 kept in the settings for later runs\n"
      "  --scan         with --collection: index the collection, print one summary line, and exit\n"
      "  --search WORDS...  with --collection: print the tunes matching every word, one per line\n"
      "                 (path, title, author, released, length; tab-separated), and exit\n"
      "  --export-library FILE  write the library (favourites, ratings, plays, queue) to FILE\n"
      "                 as JSON, and exit\n"
      "  --import-library FILE  merge such a file into the library, and exit; a file that\n"
      "                 does not read changes nothing\n"
      "  -h, --help     print this help and exit\n"
      "      --version  print the version and exit\n"
      "\n"
      "Without a display, wavemoor-render plays tunes into WAV or raw files.\n");
}

QString versionText() { return QStringLiteral("wavemoor " WAVEMOOR_VERSION "\n"); }

DisplayEnvironment currentDisplayEnvironment(int argc, char** argv) {
  DisplayEnvironment environment;
  // An unset variable gives a null pointer, which becomes an empty string, so unset and empty
  // variables look the same to canOpenWindow().
  auto variable = [](const char* name) { return QString::fromLocal8Bit(std::getenv(name)); };
  environment.qpaPlatform = variable("QT_QPA_PLATFORM");
  environment.x11Display = variable("DISPLAY");
  environment.waylandDisplay = variable("WAYLAND_DISPLAY");
  // The last argument is not examined, because "-platform" counts only when something follows it.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (std::strcmp(argv[i], "-platform") == 0) environment.platformArgument = true;
  }
  return environment;
}

bool canOpenWindow(const DisplayEnvironment& environment) {
  return !environment.qpaPlatform.isEmpty() || !environment.x11Display.isEmpty() ||
         !environment.waylandDisplay.isEmpty() || environment.platformArgument;
}

QString noDisplayMessage() {
  return QStringLiteral(
      "wavemoor: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set); "
      "wavemoor-render plays tunes into files without one\n");
}

}  // namespace wavemoor::app
