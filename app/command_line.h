// What `wavemoor` makes of its arguments, and whether it can open a window:
// plain functions, so they are decided and tested without a screen.
#pragma once

#include <QString>
#include <QStringList>

namespace wavemoor::app {

struct CommandLine {
  bool help = false;
  bool version = false;
  bool listTunes = false;
  QString collection;   // --collection DIR: the collection folder to use (and keep)
  bool scan = false;    // --scan: index the collection, print one summary line, exit
  bool search = false;  // --search WORDS...: print the collection's matches, exit
  QStringList searchWords;
  QString exportLibrary;  // --export-library FILE: write favourites, ratings, plays and queue as JSON, exit
  QString importLibrary;  // --import-library FILE: merge such a file into the library, exit
  QStringList files;      // as given; made absolute against the working folder by the caller
  int subtune = 0;        // --subtune N: the first file's subtune, counted from 1; 0 = none given
  QString error;          // the first argument that is no option of ours, else ""
};

// `arguments` without the program name. "--" ends the options: every later
// argument is a file, also one that starts with "-".
CommandLine parseCommandLine(const QStringList& arguments);

QString usageText();
QString versionText();

// The environment as far as opening a window is concerned.
struct DisplayEnvironment {
  QString qpaPlatform;            // QT_QPA_PLATFORM
  QString x11Display;             // DISPLAY
  QString waylandDisplay;         // WAYLAND_DISPLAY
  bool platformArgument = false;  // "-platform NAME" among the raw arguments
};
DisplayEnvironment currentDisplayEnvironment(int argc, char** argv);

// False when no window system is named anywhere; the toolkit would abort.
bool canOpenWindow(const DisplayEnvironment& environment);

// The one line said on standard error when there is no display.
QString noDisplayMessage();

}  // namespace wavemoor::app
