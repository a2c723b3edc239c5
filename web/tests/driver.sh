# shellcheck shell=bash
# Sourced by the browser tests' scripts. A test that cannot be had here skips (exit 77), unless
# the project's own run requires it (SHOW_SCREEN_TESTS_REQUIRED), where it fails instead.
skip_or_fail() {
  [ -n "${SHOW_SCREEN_TESTS_REQUIRED:-}" ] && { echo "$1" >&2; exit 1; }
  echo "skipped: $1" >&2
  exit 77
}

# require_tools TOOL...: each must be on PATH (or be a path that runs).
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || skip_or_fail "no $tool for the browser tests"
  done
}

# The npm packages pinned by web/tests/package-lock.json, in web/tests/node_modules: the browser
# driver, and ESLint for tools/test's check_lint. `npm ci` empties node_modules before it
# installs, so two that install at once (web_setup and video_browser run side by side) would
# each pull the tree from under the other: the install holds a lock on the folder, and is
# skipped where a stamp in node_modules, the lock file as it was installed, says the tree
# already matches it. Returns npm's failure.
install_web_packages() (
  cd "$(dirname "${BASH_SOURCE[0]}")" && exec 9<. && flock 9 || return 1
  cmp -s package-lock.json node_modules/.installed-lock.json && return 0
  PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --silent >/dev/null &&
    cp package-lock.json node_modules/.installed-lock.json
)

# The browser driver, puppeteer-core: it downloads no browser, and drives the system's Chromium
# and Firefox ESR (over WebDriver BiDi).
install_driver() {
  export PUPPETEER_SKIP_DOWNLOAD=1
  install_web_packages || skip_or_fail "npm could not install the browser driver (puppeteer-core)"
}
