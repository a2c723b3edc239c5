# shellcheck shell=bash
# Sourced by tools/test: checks of the tree itself, before anything is built. Each prints what
# is wrong and returns 1.
: "${root:?must be set to the project folder before this file is sourced}"

# The project's format: every C++ file as clang-format leaves it, each drifting file named.
check_format() {
  local drift=() f
  while IFS= read -r f; do
    clang-format-14 --dry-run --Werror "$root/$f" >/dev/null 2>&1 || drift+=("$f")
  done < <(git -C "$root" ls-files '*.cpp' '*.h')
  [ ${#drift[@]} -eq 0 ] && return 0
  echo "clang-format-14 would change these files (clang-format-14 -i FILE mends them):" >&2
  printf '  %s\n' "${drift[@]}" >&2
  return 1
}

# Who may include what: SDL in its backend alone (the tests and the reference program may use
# it as an oracle and a yardstick); the show sees the core, never a backend or a program; the
# core sees neither the show nor its backends nor the programs; no part of platform/, backends
# included, sees a program's own part (the icon is handed in); the authoring room sees no
# backend or program, and its core no library; the words' room sees nothing of the project but
# itself.
check_includes() {
  local bad
  bad=$(cd "$root" && {
    git grep -n -E '#include *[<"]SDL' -- show platform app web | grep -v '^platform/backends/sdl\.'
    git grep -n -E '#include *"(platform/backends|app|web)/' -- show
    git grep -n -E '#include *"(show|app|platform/backends)/' -- ':(glob)platform/*.h' ':(glob)platform/*.cpp'
    git grep -n -E '#include *"(show|app|icon|make|web)/' -- platform
    git grep -n -E '#include *"(platform/backends|app|web)/' -- make
    git grep -n -E '#include *<(pango|png|jpeg|jerror|webp|gif|lcms|libexif|fontconfig|ft2|freetype)' -- make/art.h make/art.cpp
    git grep -n -E '#include *"' -- words | grep -v -E '#include *"words/'
  } || true)  # grep finds nothing in a tree that keeps the rules
  [ -z "$bad" ] && return 0
  echo "these includes cross the rooms' walls:" >&2
  echo "$bad" >&2
  return 1
}

# Every preset has a folder of its own, so that no two builds share a cache.
check_presets() {
  python3 - "$root/CMakePresets.json" <<'PY'
import json, sys
presets = {p["name"]: p for p in json.load(open(sys.argv[1]))["configurePresets"]}
def field(p, key):
    while p is not None:
        if key in p: return p[key]
        parent = p.get("inherits")
        p = presets.get(parent if isinstance(parent, str) else (parent or [None])[0])
    return None
seen = {}
bad = False
for name, p in presets.items():
    if p.get("hidden"): continue
    folder = field(p, "binaryDir").replace("${presetName}", name)
    if folder in seen:
        print(f"presets {seen[folder]} and {name} share the folder {folder}", file=sys.stderr)
        bad = True
    seen[folder] = name
sys.exit(1 if bad else 0)
PY
}

# Every shell script of the project as shellcheck passes it (.shellcheckrc says which rule is
# off and why): the files named *.sh and those whose first line runs sh or bash.
check_scripts() {
  local scripts=() f
  while IFS= read -r f; do
    case "$f" in
      *.sh) scripts+=("$f") ;;
      *) [ -f "$root/$f" ] && head -n1 "$root/$f" | grep -qE '^#!.*\b(ba)?sh\b' && scripts+=("$f") ;;
    esac
  done < <(git -C "$root" ls-files)
  (cd "$root" && shellcheck -x -f gcc "${scripts[@]}") >&2 && return 0
  echo "shellcheck finds the faults above in the project's scripts" >&2
  return 1
}

# Every JavaScript file of the project as ESLint passes it (eslint.config.mjs lints each in the
# world it runs in, and names the rules turned off, and why). ESLint is pinned beside the page's
# browser driver in web/tests/package-lock.json, and installed there where it is not yet.
check_lint() {
  local files=()
  # shellcheck source=web/tests/driver.sh
  . "$root/web/tests/driver.sh"
  install_web_packages || {
    echo "npm could not install ESLint (web/tests/package-lock.json)" >&2
    return 1
  }
  mapfile -t files < <(git -C "$root" ls-files '*.js' '*.mjs' '*.cjs')
  (cd "$root" && web/tests/node_modules/.bin/eslint --max-warnings 0 "${files[@]}") >&2 && return 0
  echo "ESLint finds the faults above in the project's JavaScript" >&2
  return 1
}
