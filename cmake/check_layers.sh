#!/usr/bin/env bash
# The layers' direction: a folder includes only its own headers and those of
# the folders it may use, app -> desktop, ui -> playback -> library,
# collection, playlists, audio -> engine (a folder may use everything below
# the ones it names). Prints every include against the direction and fails
# when there is one. Usage: check_layers.sh [SOURCE_ROOT]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# The folders each folder may include, itself included.
declare -A allowed=(
  [engine]="engine"
  [audio]="audio engine"
  [library]="library engine"
  [playlists]="playlists library engine"
  [collection]="collection library engine"
  [playback]="playback library collection playlists audio engine"
  [ui]="ui playback library collection playlists audio engine"
  [desktop]="desktop playback library collection playlists audio engine"
  [app]="app desktop ui playback library collection playlists audio engine"
  [cli]="cli engine library audio"
)

# Includes that still run against the direction: the controller still
# builds the window's widgets and touches them in its commands. Each goes
# when that code moves to ui/ as a view that follows the player's state.
known=(
  "playback/collection_browser.cpp ui/collection_panel.h"
  "playback/controller.cpp ui/track_list_model.h"
  "playback/controller.h ui/main_window.h"
  "playback/controller.h ui/player_bar_extras.h"
  "playback/selection_and_keys.cpp ui/collection_panel.h"
  "playback/playlist_commands.cpp ui/new_playlist_dialog.h"
  "playback/preferences.cpp ui/segmented_control.h"
  "playback/playlist_saving.cpp ui/save_banner.h"
  "playback/seek.cpp ui/voices_panel.h"
  "playback/setup.cpp ui/about_window.h"
  "playback/setup.cpp ui/player_bar_texts.h"
  "playback/setup.cpp ui/segmented_control.h"
  "playback/transport.cpp ui/transport_buttons.h"
  "playback/voices.cpp ui/voices_panel.h"
)

wrong=0
for folder in "${!allowed[@]}"; do
  [ -d "$folder" ] || { echo "check_layers: no folder $folder" >&2; exit 2; }
  while IFS=: read -r file line include; do
    target=${include%%/*}
    [ -d "$target" ] || continue  # a header beside the file, or of a system library
    case " ${allowed[$folder]} " in *" $target "*) continue ;; esac
    for k in "${known[@]}"; do [ "$k" = "$file $include" ] && continue 2; done
    echo "$file:$line: includes $include, but $folder may not use $target/ (the layers run app -> desktop, ui -> playback -> library, collection, playlists, audio -> engine)"
    wrong=1
  done < <(grep -rnoE --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$folder" |
             sed -E 's/^([^:]+):([0-9]+):.*"([^"]+)"$/\1:\2:\3/')
done
exit "$wrong"
