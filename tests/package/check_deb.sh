#!/usr/bin/env bash
# check_deb.sh BUILD_DIR VERSION: builds the .deb with CPack from BUILD_DIR
# into a temporary folder and checks it. Exit 77 (skipped) where the Debian
# tools are missing, except under CI=true, where that is a failure.
set -euo pipefail
build=$1 version=$2

for tool in cpack dpkg-deb dpkg-shlibdeps fakeroot lintian; do
  if ! command -v "$tool" >/dev/null; then
    echo "check_deb: $tool is missing (./dev deps installs it)" >&2
    [ "${CI:-}" = true ] && exit 1 || exit 77
  fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }

if ! cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  echo "FAIL: cpack could not build the package" >&2
  exit 1
fi
deb=$tmp/out/wavemoor_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls -R "$tmp/out" >&2; echo "FAIL: no $deb" >&2; exit 1; }

# The files: everything an install holds, under /usr, and none of the caches
# that dpkg's triggers build from them (those belong to no package).
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$tmp/files"
for path in /usr/bin/wavemoor /usr/bin/wavemoor-render \
  /usr/share/applications/wavemoor.desktop \
  /usr/share/metainfo/io.github.wavemoor.Wavemoor.metainfo.xml \
  /usr/share/mime/packages/wavemoor.xml \
  /usr/share/icons/hicolor/scalable/apps/wavemoor.svg \
  /usr/share/icons/hicolor/48x48/apps/wavemoor.png \
  /usr/share/icons/hicolor/256x256/apps/wavemoor.png \
  /usr/share/man/man1/wavemoor.1.gz /usr/share/man/man1/wavemoor-render.1.gz \
  /usr/share/doc/wavemoor/copyright /usr/share/doc/wavemoor/changelog.gz \
  /usr/share/wavemoor/sids/Songlengths.md5 /usr/share/wavemoor/sids/Moorland_Dawn.sid; do
  grep -qxF "$path" "$tmp/files" || bad "the package lacks $path"
done
tunes=$(grep -c '^/usr/share/wavemoor/sids/.*\.sid$' "$tmp/files" || true)
[ "$tunes" -ge 8 ] || bad "the package holds $tunes tunes, not the 8 shipped"
if grep -v -e '^/usr/' -e '^/$' "$tmp/files" >&2; then bad "files outside /usr"; fi
if grep -E 'mime\.cache|mimeinfo\.cache|icon-theme\.cache|/mime/audio/' "$tmp/files" >&2; then
  bad "the package holds a desktop cache"
fi

# The control fields, and the run-time libraries dpkg-shlibdeps found.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = wavemoor ] || bad "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || bad "Version: $(field Version)"
[ "$(field Section)" = sound ] || bad "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || bad "no Maintainer"
depends=$(field Depends)
for lib in libc6 libstdc++6 libqt6widgets6 libqt6dbus6 libqt6sql6 libsdl2 libsoxr libflac libqt6sql6-sqlite libqt6svg6; do
  grep -q "\(^\|, \)$lib" <<<"$depends" || bad "Depends lacks $lib: $depends"
done

# Unpacked into a throwaway root: the programs are stripped, run from there,
# and the player finds the tunes beside it in share/wavemoor.
root=$tmp/root
dpkg-deb -x "$deb" "$root"
for program in wavemoor wavemoor-render; do
  if readelf -S "$root/usr/bin/$program" | grep -q '\.symtab'; then bad "$program is not stripped"; fi
done
[ "$("$root/usr/bin/wavemoor" --version)" = "wavemoor $version" ] || bad "--version says: $("$root/usr/bin/wavemoor" --version)"
if "$root/usr/bin/wavemoor-render" -q -t 1 -o "$tmp/tune.wav" "$root/usr/share/wavemoor/sids/Moorland_Dawn.sid"; then
  [ "$(head -c 4 "$tmp/tune.wav")" = RIFF ] && [ "$(stat -c %s "$tmp/tune.wav")" -gt 80000 ] ||
    bad "the render from the package wrote no second of WAV"
else
  bad "wavemoor-render from the package failed"
fi
mkdir -p "$tmp/home"
listed=$(cd "$tmp" && HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/config XDG_DATA_HOME=$tmp/home/data \
  XDG_CACHE_HOME=$tmp/home/cache QT_QPA_PLATFORM=offscreen "$root/usr/bin/wavemoor" --list-tunes) ||
  bad "wavemoor --list-tunes from the package failed"
[ "$(grep -c "^$root/usr/share/wavemoor/sids/.*\.sid$" <<<"$listed" || true)" -eq "$tunes" ] ||
  bad "the player from the package lists other tunes than its own: $listed"

# Debian's own checks: no errors (warnings are printed for the reader).
if ! lintian --fail-on error "$deb" >"$tmp/lintian.log" 2>&1; then
  bad "lintian reports errors"
fi
cat "$tmp/lintian.log"

[ "$fail" -eq 0 ] && echo "check_deb: $deb is sound ($(wc -l <"$tmp/files") entries, $tunes tunes)"
exit "$fail"
