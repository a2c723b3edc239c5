#!/usr/bin/env bash
# The Debian packages as a user's machine meets them, in a root of the test's own. Packed by
# tools/package from a Release build made with Debian's flags (the main preset's, build/, given
# as BUILD_DIR) or, with no BUILD_DIR, from a build of tools/package's own; their names, Depends,
# contents, lintian's verdict and the desktop entry read from the .deb, and the sizes that
# docs/packaging.md gives of them (tests/package_figures.py); `cmake --install` of the
# same build into a prefix; then both installed by dpkg into a private root with a database of
# its own, seeded with this machine's entries for the packages they depend on, so that dpkg
# checks their Depends against this machine's packages as `dpkg -i` would. From that root the
# programs answer their version and help, the manual pages are found and read by man, the icons
# are pictures of their sizes, tavren-make makes a show from a JPEG, and the desktop entry's
# command plays the show on a private Xvfb with openbox to its end; then both are removed and
# purged, and nothing of them is left in the root. The machine's own package database and /usr
# are never touched: a tavren installed on it stays as it was, and runs side by side do not meet.
#   tests/package_test.sh [BUILD_DIR]    (the main build, build/, is of that kind)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/lib/packages.sh"
ensure_packages dpkg-dev lintian xvfb openbox x11-utils imagemagick desktop-file-utils man-db

fail() {
  echo "package test: $*" >&2
  exit 1
}
packages=(tavren-make tavren)  # in the order of removal

work=$(mktemp -d /tmp/package-test-XXXXXX)
xvfb="" wm="" show=""
cleanup() {
  [ -n "$show" ] && kill "$show" 2>/dev/null
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "package test: stopped by a signal" >&2; exit 143' TERM INT HUP

if [ $# -ge 1 ] && [ -f "$1/CMakeCache.txt" ]; then
  build=$(cd "$1" && pwd)
  built=$("$root/tools/package" --from "$build") || fail "tools/package --from $build failed"
else
  build="$root/build-package"
  built=$("$root/tools/package") || fail "tools/package failed"
fi
deb=$(sed -n 1p <<<"$built")
make_deb=$(sed -n 2p <<<"$built")
version=$(dpkg-deb -f "$deb" Version)
echo "packed $deb ($(du -k "$deb" | cut -f1) KiB) from $build, version $version"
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
python3 "$root/tests/package_figures.py" "$root/docs/packaging.md" "$deb" "$make_deb" ||
  fail "docs/packaging.md's figures are not the packages' (above)"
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

# The private root and its database. What the packages depend on is this machine's: the status
# entries of the packages their Depends name, as this machine's dpkg has them, each with an
# empty list of files, so that dpkg refuses to configure either package where this machine
# lacks a dependency or has too old a version of it, and believes no file of the root theirs.
sysroot=$work/root
admin=$sysroot/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
: >"$admin/available"
mapfile -t needed < <(printf '%s\n' "$depends" "$make_depends" | tr -s ',|' '\n' |
  sed -e 's/(.*)//' -e 's/:.*//' -e 's/[[:space:]]//g' | grep . | sort -u)
for name in "${needed[@]}"; do
  # An alternative this machine lacks is no entry; dpkg judges the whole clause.
  dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null | grep -qx installed || continue
  dpkg-query -s "$name" >>"$admin/status"
  echo >>"$admin/status"
  while read -r listed; do : >"$admin/info/$listed.list"; done < <(dpkg-query -W -f='${binary:Package}\n' "$name")
done
# --force-not-root: dpkg refuses a non-root user even for a root of that user's own.
in_root() { dpkg --force-not-root --root="$sysroot" --log="$work/dpkg.log" "$@"; }
in_root -i "$deb" "$make_deb" >"$work/install.log" 2>&1 ||
  fail "dpkg -i $deb $make_deb into a root of its own failed: $(cat "$work/install.log")"
for p in "${packages[@]}"; do
  [ "$(dpkg-query --admindir="$admin" -W -f='${Status}' "$p")" = "install ok installed" ] ||
    fail "$p is not installed in the test's root"
done
# The programs as a user's PATH and manual path find them there.
export PATH="$sysroot/usr/bin:$PATH" MANPATH="$sysroot/usr/share/man"
[ "$(command -v tavren)" = "$sysroot/usr/bin/tavren" ] || fail "tavren on the PATH is not usr/bin/tavren"
[ "$(readlink "$sysroot/usr/bin/tavren")" = ../lib/tavren/tavren ] || fail "usr/bin/tavren is not the link"
# Each installed icon is a picture of its folder's size, as an icon theme reads it.
for size in "${icon_sizes[@]}"; do
  file=$sysroot/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
  [ "$(identify -format %wx%h "$file" 2>&1)" = "${size}x${size}" ] ||
    fail "$file is not a picture of ${size}x${size}: $(identify "$file" 2>&1)"
done
# Each program's manual page, found by name and read without a warning from the typesetter.
for page in tavren tavren-make; do
  [ "$(man -w "$page")" = "$MANPATH/man1/$page.1.gz" ] || fail "man -w $page finds $(man -w "$page" 2>&1)"
  MANWIDTH=80 man --warnings "$page" >"$work/$page.man" 2>"$work/$page.man.err" ||
    fail "man $page fails: $(cat "$work/$page.man.err")"
  [ ! -s "$work/$page.man.err" ] || fail "man $page warns: $(cat "$work/$page.man.err")"
  grep -qE "^ +$page +- " "$work/$page.man" || fail "man $page shows no NAME line for $page"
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

# The installed show, as its desktop entry starts it, on a private X display, to its end.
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
exec_line=$(sed -n 's/^Exec=//p' "$sysroot/usr/share/applications/tavren.desktop")
[ "$exec_line" = tavren ] || fail "the installed desktop entry runs '$exec_line', not tavren"
# Waited for in the background, so that a signal to the test ends it at once.
started=$(date +%s)
(cd / && exec env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY timeout 120 "$exec_line") >"$work/show.log" 2>&1 &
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

# Removed and purged, nothing the packages put in the root stays.
listed=$(for p in "${packages[@]}"; do dpkg-query --admindir="$admin" -L "$p"; done | grep -vxc '/\.')
in_root -r "${packages[@]}" >>"$work/install.log" 2>&1 || fail "dpkg -r ${packages[*]} failed: $(cat "$work/install.log")"
in_root -P "${packages[@]}" >>"$work/install.log" 2>&1 || fail "dpkg -P ${packages[*]} failed: $(cat "$work/install.log")"
for p in "${packages[@]}"; do
  ! dpkg-query --admindir="$admin" -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qvx not-installed ||
    fail "$p is still known to the root's dpkg after the purge"
done
left=$(find "$sysroot" -path "$admin" -prune -o ! -type d -print)
[ -z "$left" ] || fail "files of the packages are left after their purge: $left"
echo "packages installed in a root of their own, played, removed and purged: $listed paths, none left"
