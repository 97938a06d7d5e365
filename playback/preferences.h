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

// A stored number in [low, high], else `fallback` (a hand-edited or damaged file).
int boundedNumber(const QString& stored, int low, int high, int fallback);

// The stored "Classic Rules" preference.
bool classicRules();

}  // namespace wavemoor::settings
