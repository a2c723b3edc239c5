#!/usr/bin/env bash
# The shipped show recorded once in each video format, for the suites that decode or play them
# (the fixture `videos`): show.mkv with every frame as a file in frames/ and its cues as
# show.vtt, show.webm with its cues as show.srt, and show.mp4; each run's output in EXT.log.
# Every run is made; a failed one is named with its output, and the status is then 1.
#   tests/record_videos.sh SHOW_RECORD ASSETS OUT
set -uo pipefail
[ $# -eq 3 ] || { echo "usage: tests/record_videos.sh SHOW_RECORD ASSETS OUT" >&2; exit 2; }
record=$1 assets=$2 out=$3
rm -rf "$out" && mkdir -p "$out" || exit 1
status=0
for ext in mkv webm mp4; do
  args=(--assets "$assets" --video "$out/show.$ext")
  case $ext in
    mkv) args+=(--out "$out/frames" --subtitles "$out/show.vtt") ;;
    webm) args+=(--subtitles "$out/show.srt") ;;
  esac
  "$record" "${args[@]}" >"$out/$ext.log" 2>&1 && continue
  echo "recording show.$ext failed (exit $?): $(cat "$out/$ext.log")" >&2
  status=1
done
exit "$status"
