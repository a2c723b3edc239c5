#!/usr/bin/env bash
# The Debian packages as a user meets them: built by tools/package, installed on this machine
# with dpkg -i, the show asked for its version and help and played on a private Xvfb with
# openbox to its end, tavren-make making a show from a JPEG, then both removed and purged with
# nothing of them left behind. Before that, `cmake --install` of the
# same build into a folder of its own. Whatever fails, the package is purged and the X server
# stopped on the way out.
#   tests/package_test.sh    (the package is built by tools/package, in build-package/)
# It installs on the machine it runs on, so it runs only as root, and exits 77 (skipped) else.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "package test skipped: it installs the package on this machine with dpkg, which needs root"
  exit 77
fi
build="$root/build-package"
. "$root/tools/lib/packages.sh"
ensure_packages dpkg-dev lintian xvfb openbox x11-utils imagemagick desktop-file-utils

fail() {
  echo "package test: $*" >&2
  exit 1
}
# Others may hold dpkg's lock for a while (an apt-get of a parallel build): wait for it.
dpkg_run() {
  local out
  for _ in $(seq 150); do
    if out=$(dpkg "$@" 2>&1); then return 0; fi
    grep -qiE 'frontend lock|database( area)? is locked' <<<"$out" || { echo "$out" >&2; return 1; }
    sleep 2
  done
  echo "$out" >&2
  return 1
}
installed() { dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null | grep -qv '^not-installed$'; }
packages=(tavren-make tavren)  # in the order of removal

# This test's own mark that the tavren on the machine is its own, left by a run that was killed
# before it could remove it. Any other tavren is left alone.
mark=/var/tmp/tavren-package-test.installed
for p in "${packages[@]}"; do
  if installed "$p"; then
    [ -e "$mark" ] || fail "a $p package is already installed on this machine, not by this" \
      "test; remove it first (dpkg -r $p) or run the test on another machine"
    echo "purging the $p an interrupted run of this test left installed"
    dpkg_run -P "$p" || fail "cannot purge the $p left by an earlier run"
  fi
done
rm -f "$mark"

work=$(mktemp -d /tmp/package-test-XXXXXX)
xvfb="" wm="" show=""
cleanup() {
  [ -n "$show" ] && kill "$show" 2>/dev/null
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  if [ -e "$mark" ]; then
    dpkg_run -P "${packages[@]}" ||
      echo "package test: could not purge them; run dpkg -P ${packages[*]}" >&2
    rm -f "$mark"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "package test: stopped by a signal" >&2; exit 143' TERM INT HUP

built=$("$root/tools/package") || fail "tools/package failed"
deb=$(sed -n 1p <<<"$built")
make_deb=$(sed -n 2p <<<"$built")
version=$(dpkg-deb -f "$deb" Version)
echo "built $deb ($(du -k "$deb" | cut -f1) KiB), version $version"
[ "$(basename "$deb")" = "tavren_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "the package's file is not named tavren_VERSION_ARCH.deb: $deb"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -qE '(^|, )libsdl2-2\.0-0( |,|$)' <<<"$depends" ||
  fail "the package does not depend on SDL2's run time: $depends"
[ "$(basename "$make_deb")" = "tavren-make_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "the tool's package is not named tavren-make_VERSION_ARCH.deb: $make_deb"
make_depends=$(dpkg-deb -f "$make_deb" Depends)
echo "tavren-make Depends: $make_depends"
for need in fonts-dejavu-core libpango-1.0-0 libpangoft2-1.0-0 libfontconfig1 libpng16-16 \
  libjpeg62-turbo libwebp7 libgif7 liblcms2-2 libexif12; do
  grep -qE "(^|, )$need( |,|\$)" <<<"$make_depends" ||
    fail "tavren-make does not depend on $need: $make_depends"
done
# The player's package carries none of the tool and none of its libraries.
! dpkg-deb -c "$deb" | grep -q tavren-make || fail "the tavren package holds tavren-make"
! grep -qE 'pango|png|jpeg|webp' <<<"$depends" || fail "tavren depends on the tool's libraries"
lintian --fail-on error,warning "$deb" "$make_deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian reports errors or warnings"; }
# The desktop entry as desktops read it, naming the icon the package holds at every size the
# program draws it at (icon/icon.h keeps them).
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/tavren.desktop >"$work/tavren.desktop"
desktop-file-validate "$work/tavren.desktop" >"$work/desktop.log" 2>&1 ||
  { cat "$work/desktop.log" >&2; fail "desktop-file-validate finds faults in the desktop entry"; }
icon=$(sed -n 's/^Icon=//p' "$work/tavren.desktop")
[ "$icon" = tavren ] || fail "the desktop entry names the icon '$icon', not tavren"
read -r -a icon_sizes <<<"$(sed -n 's/.*kIconSizes{\([0-9, ]*\)}.*/\1/p' "$root/icon/icon.h" | tr -d ,)"
[ ${#icon_sizes[@]} -ge 6 ] || fail "icon/icon.h names ${#icon_sizes[@]} icon sizes"
listing=$(dpkg-deb -c "$deb")
for size in "${icon_sizes[@]}"; do
  grep -qE " \./usr/share/icons/hicolor/${size}x${size}/apps/$icon\.png\$" <<<"$listing" ||
    fail "the package holds no ${size}x${size} icon"
done

# Installed into a prefix of its own, the link on the PATH is relative and the program finds
# its bitmaps through it.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
[ "$(readlink "$work/prefix/bin/tavren")" = ../lib/tavren/tavren ] ||
  fail "bin/tavren is not the link ../lib/tavren/tavren: $(ls -l "$work/prefix/bin/tavren")"
[ -f "$work/prefix/lib/tavren/tavren" ] && [ -x "$work/prefix/lib/tavren/tavren" ] ||
  fail "lib/tavren/tavren is not an executable file"
for art in tavren1.bmp tavren2.bmp captions.txt; do
  cmp -s "$root/assets/$art" "$work/prefix/lib/tavren/$art" || fail "lib/tavren/$art is not $art"
done
[ "$(cd / && "$work/prefix/bin/tavren" --version)" = "tavren $version" ] ||
  fail "the installed tree's bin/tavren --version does not say tavren $version"

# What of the package's paths the machine had before: a directory is shared (/usr/bin), a file
# would be one the package overwrites and its removal deletes, so the test refuses.
{ dpkg-deb --fsys-tarfile "$deb" | tar -t && dpkg-deb --fsys-tarfile "$make_deb" | tar -t; } |
  sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^/*$' | sort -u >"$work/contents"
: >"$work/before"
while read -r path; do
  if [ -L "$path" ] || [ -e "$path" ]; then
    [ -d "$path" ] && [ ! -L "$path" ] || fail "$path exists and is not the package's; remove it first"
    echo "$path" >>"$work/before"
  fi
done <"$work/contents"

touch "$mark"
dpkg_run -i "$deb" "$make_deb" || fail "dpkg -i $deb $make_deb failed"
for p in "${packages[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$p")" = "install ok installed" ] || fail "$p is not installed"
done
[ "$(command -v tavren)" = /usr/bin/tavren ] || fail "tavren on the PATH is not /usr/bin/tavren"
[ "$(readlink /usr/bin/tavren)" = ../lib/tavren/tavren ] || fail "/usr/bin/tavren is not the link"
# Each installed icon is a picture of its folder's size, as an icon theme reads it.
for size in "${icon_sizes[@]}"; do
  file=/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
  [ "$(identify -format %wx%h "$file" 2>&1)" = "${size}x${size}" ] ||
    fail "$file is not a picture of ${size}x${size}: $(identify "$file" 2>&1)"
done

# The command line: version, help, and an unknown option's usage and status.
[ "$(tavren --version)" = "tavren $version" ] || fail "tavren --version does not say tavren $version"
tavren --help >"$work/help" || fail "tavren --help exits $?"
head -n1 "$work/help" | grep -q '^usage: tavren ' || fail "tavren --help does not start with the usage"
status=0
tavren --bogus >"$work/bogus.out" 2>"$work/bogus.err" || status=$?
[ "$status" -eq 2 ] || fail "tavren --bogus exits $status, not 2"
[ ! -s "$work/bogus.out" ] && grep -q '^tavren: unknown option --bogus$' "$work/bogus.err" &&
  grep -q '^usage: tavren ' "$work/bogus.err" ||
  fail "tavren --bogus does not name the option and give the usage on standard error"

# The installed tool makes a show from a JPEG photo, and finds nothing wrong in it.
[ "$(tavren-make --version)" = "tavren-make $version" ] ||
  fail "tavren-make --version does not say tavren-make $version"
convert -size 1600x1200 gradient:'#203050-#e08040' "$work/photo.jpg"
printf 'One\nTwo \xc3\xa9\n\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\n' >"$work/captions.txt"
(cd / && tavren-make "$work/photo.jpg" "$work/captions.txt" --out "$work/myshow") \
  >"$work/make.log" 2>&1 || fail "the installed tavren-make failed: $(cat "$work/make.log")"
tavren-make --check "$work/myshow" >"$work/check.log" 2>&1 ||
  fail "tavren-make --check finds faults in its own art: $(cat "$work/check.log")"

# The installed show on a private X display, with no arguments, to its end.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
display=$(head -n1 "$work/display")
export DISPLAY=":$display"
openbox >"$work/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" ||
  fail "openbox did not start: $(cat "$work/openbox.log")"
# Waited for in the background, so that a signal to the test ends it at once.
started=$(date +%s)
(cd / && exec env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY timeout 120 tavren) >"$work/show.log" 2>&1 &
show=$!
status=0
wait "$show" || status=$?
show=""
took=$(($(date +%s) - started))
echo "the installed show played for ${took} s and exited $status"
[ "$status" -eq 0 ] || fail "the installed show exited $status: $(cat "$work/show.log")"
[ ! -s "$work/show.log" ] || fail "the installed show printed: $(cat "$work/show.log")"
# Its frames' periods add up to about half a minute: a show that ends much sooner skipped them.
[ "$took" -ge 25 ] || fail "the installed show ended after ${took} s, before its frames' time"

# Removed and purged, nothing the package put on the machine stays.
for p in "${packages[@]}"; do dpkg -L "$p"; done | grep -vx '/\.' | sort -u >"$work/listed"
dpkg_run -r "${packages[@]}" || fail "dpkg -r ${packages[*]} failed"
dpkg_run -P "${packages[@]}" || fail "dpkg -P ${packages[*]} failed"
rm -f "$mark"
for p in "${packages[@]}"; do
  ! installed "$p" || fail "$p is still known to dpkg after the purge"
done
left=$(while read -r path; do
  if { [ -L "$path" ] || [ -e "$path" ]; } && ! grep -qxF "$path" "$work/before"; then echo "$path"; fi
done <"$work/listed")
[ -z "$left" ] || fail "files of the package are left after its purge: $left"
echo "packages installed, played, removed and purged: $(wc -l <"$work/listed") paths, none left"
