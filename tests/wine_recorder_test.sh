#!/bin/sh
# show-record.exe under Wine held to the Linux recorder: the same 472 frame files byte for byte
# and the same trace, but for the art's folder in the lines that name it (AppDirectory and
# CreateSurfaceFromFile), which is Windows' own form of the same folder there; and links planted
# by POSIX at its outputs' names, which it never follows: it replaces those to files, and those to
# folders where the system lets the link itself be removed (Wine itself makes no link).
#   tests/wine_recorder_test.sh WINDOWS_RECORDER LINUX_RECORDER ASSETS
# WINEPREFIX names the Wine folder. Exits 77 (skipped) when there is no Linux recorder to compare.
set -eu
windows=$1 linux=$2 assets=$3
if [ ! -x "$linux" ]; then
  echo "no Linux recorder at $linux (the main build's): nothing to compare" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  printf '%s\n' "$*" >&2
  exit 1
}

"$linux" --out "$work/linux" --assets "$assets" >/dev/null
wine_assets=$(wine winepath -w "$assets" 2>/dev/null | tr -d '\r')
[ -n "$wine_assets" ] || fail "winepath gave no Windows name for $assets"
wine "$windows" --out "$work/windows" --assets "$wine_assets" >"$work/windows.log" 2>&1 ||
  fail "show-record.exe failed: $(cat "$work/windows.log")"

frames=$(find "$work/windows" -name 'frame-*.bmp' | wc -l)
[ "$frames" -eq 472 ] || fail "show-record.exe wrote $frames frames, not 472"
diff -r -q -x trace.txt "$work/linux" "$work/windows" >&2 ||
  fail "the frames of show-record.exe differ from the Linux recorder's"

# The Windows name of the folder, only where the art's paths are given, made the Linux one.
# The names come through the environment: awk -v would read their backslashes as escapes.
from=$wine_assets to=$assets awk '
  BEGIN { from = ENVIRON["from"]; to = ENVIRON["to"] }
  /^(AppDirectory|CreateSurfaceFromFile) / {
    at = index($0, from)
    if (at > 0) $0 = substr($0, 1, at - 1) to substr($0, at + length(from))
  }
  { print }' "$work/windows/trace.txt" >"$work/mapped.txt"
diff "$work/linux/trace.txt" "$work/mapped.txt" >&2 ||
  fail "the trace of show-record.exe differs from the Linux recorder's beyond the art's folder"
grep '^AppDirectory ' "$work/mapped.txt" | grep -q -F "\"$assets\"" ||
  fail "the trace names no art folder"

# Links at a frame's and the trace's names, to a file that must be left as it was.
mkdir "$work/planted"
echo "left alone" >"$work/victim"
ln -s "$work/victim" "$work/planted/frame-000.bmp"
ln -s "$work/victim" "$work/planted/trace.txt"
wine "$windows" --out "$work/planted" --assets "$wine_assets" --escape-at 3 \
  >"$work/planted.log" 2>&1 || fail "show-record.exe failed: $(cat "$work/planted.log")"
[ "$(cat "$work/victim")" = "left alone" ] || fail "a planted link was followed"
for name in frame-000.bmp trace.txt; do
  if [ -L "$work/planted/$name" ] || [ ! -f "$work/planted/$name" ]; then
    fail "$name is not a file of its own after the run"
  fi
done
cmp -s "$work/planted/frame-000.bmp" "$work/linux/frame-000.bmp" ||
  fail "the frame written in the link's place is not the show's first"

# The Windows build's lines fit the system they run on: show-record.exe says that it records
# no video there (not which Debian packages to install), and both programs name themselves
# without the file's extension.
status=0
wine "$windows" --video "$work/show.mp4" --assets "$wine_assets" >"$work/video.log" 2>&1 ||
  status=$?
[ "$status" -ne 0 ] || fail "show-record.exe --video succeeded without a video sink"
grep -q '^show-record: --video: the Windows build of show-record records frames and subtitles but no video' \
  "$work/video.log" || fail "show-record.exe --video says: $(cat "$work/video.log")"
! grep -q 'install lib' "$work/video.log" || fail "show-record.exe advises Debian packages"
show="$(dirname "$windows")/tavren.exe"
if [ -f "$show" ]; then
  wine "$show" --bogus >"$work/bogus.log" 2>&1 && fail "tavren.exe --bogus succeeded"
  grep -q '^tavren: unknown option --bogus' "$work/bogus.log" ||
    fail "tavren.exe --bogus says: $(cat "$work/bogus.log")"
fi

# Links to folders, one holding a file and one empty, at a frame's and the subtitles' names: the
# folders they name are left as they were. A link to a folder is replaced where the system can
# remove the link itself; Wine cannot (each of its calls on a POSIX link to a folder reaches the
# folder: a move moves it, a delete removes it where it is empty), so there the run refuses it
# in one line that says so, and the link stays.
mkdir "$work/folders" "$work/folders/kept" "$work/folders/empty" "$work/linked"
echo "left alone" >"$work/folders/kept/inside"
wine_linked=$(wine winepath -w "$work/linked" 2>/dev/null | tr -d '\r')
for target in kept empty; do
  for name in frame-000.bmp show.vtt; do
    out="$work/linked/$target-$name"
    mkdir "$out"
    ln -s "$work/folders/$target" "$out/$name"
    set -- --out "$wine_linked\\$target-$name" --escape-at 3
    [ "$name" = show.vtt ] && set -- "$@" --no-frames --subtitles "$wine_linked\\$target-$name\\$name"
    status=0
    wine "$windows" --assets "$wine_assets" "$@" >"$out.log" 2>&1 || status=$?
    [ -d "$work/folders/$target" ] && [ ! -L "$work/folders/$target" ] ||
      fail "the folder a link at $name named is gone"
    [ "$(ls -A "$work/folders/$target")" = "$([ $target = kept ] && echo inside)" ] &&
      { [ $target = empty ] || [ "$(cat "$work/folders/kept/inside")" = "left alone" ]; } ||
      fail "the folder a link at $name named was changed: $(ls -A "$work/folders/$target")"
    if [ "$status" -eq 0 ]; then
      [ ! -L "$out/$name" ] && [ -f "$out/$name" ] ||
        fail "$name is not a file of its own after the run"
    else
      [ "$status" -eq 1 ] && [ "$(wc -l <"$out.log")" -eq 1 ] &&
        grep -q "^show-record: cannot [a-z]* .*$name: it is a link to a folder, " "$out.log" ||
        fail "a link to a folder at $name: status $status, $(cat "$out.log")"
      [ -L "$out/$name" ] || fail "the link to a folder at $name was neither replaced nor kept"
    fi
  done
done
echo "472 frames and the trace as on Linux; planted links replaced or refused, never followed"
