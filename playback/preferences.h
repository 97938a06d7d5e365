// The listener's preferences kept between runs, beside the playlists in the
// same settings file: every key in one place. The playback mode is not among
// them: each run starts in Sequential.
#pragma once

#include <QString>

namespace wavemoor::settings {

inline const QString kVolume = QStringLiteral("player/volume");                // volume slider, 0 to 1000
inline const QString kSortOrder = QStringLiteral("player/sortOrder");          // 0 "Top 100", 1 "A-Z"
inline const QString kWindowGeometry = QStringLiteral("window/geometry");      // the main window's size and place
inline const QString kCollectionFolder = QStringLiteral("collection/folder");  // the listener's collection
inline const QString kStartAtStartSong = QStringLiteral("playback/startAtStartSong");  // bool, off by default
inline const QString kPlayEverySubtune = QStringLiteral("playback/playEverySubtune");  // bool, off by default
// bool, off by default: every tune on the play-routine rules, from the next tune started
inline const QString kClassicRules = QStringLiteral("playback/classicRules");

// "Fade Out at the End": seconds of fade over a tune's last moments, one of
// kFadeChoices; 0 (off, a hard cut) by default and for anything else stored.
inline const QString kFadeOut = QStringLiteral("playback/fadeOutSeconds");
inline constexpr int kFadeChoices[] = {0, 1, 2, 3, 5, 10};
int fadeOutSeconds();
void setFadeOutSeconds(int seconds);

// A stored number in [low, high], else `fallback` (a hand-edited or damaged file).
int boundedNumber(const QString& stored, int low, int high, int fallback);

// The stored "Classic Rules" preference.
bool classicRules();

// The chips' model: 0 (as each tune's header says), 6581 or 8580 for every
// tune, and one tune's own choice, kept by the MD5 of its file (so it holds
// in every list and after the file moves, and a changed file is a new tune).
inline const QString kSidModel = QStringLiteral("playback/sidModel");
inline const QString kTuneModels = QStringLiteral("tuneModels");  // group: MD5 (hex) = 6581 or 8580
int sidModel();
void setSidModel(int model);
int tuneModel(const QByteArray& md5Hex);
void setTuneModel(const QByteArray& md5Hex, int model);  // 0 forgets it
// The model a tune plays with: its own choice, else the player's; 0 = the header's.
inline int modelFor(int tuneChoice, int playerChoice) { return tuneChoice != 0 ? tuneChoice : playerChoice; }
// What the player bar shows of the machine in use: "8580 · PAL", the models
// of a tune with chips of both kinds joined ("6581 + 8580 · NTSC").
QString machineText(const int* models, int chips, bool ntsc);
// The machine line of a tune the interrupt model lost and the play-routine
// rules now play from its start: it says so, rather than fall silent or
// change rules unseen.
inline const QString kClassicFallbackText = QStringLiteral(" \u00B7 played by the classic rules");
inline QString machineTextAfterFallback(const QString& machine, bool fellBack) {
  if (!fellBack || machine.endsWith(kClassicFallbackText)) return machine;
  return machine + kClassicFallbackText;
}

}  // namespace wavemoor::settings
