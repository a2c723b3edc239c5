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

# The browser driver, puppeteer-core pinned by tests/web/package-lock.json; it downloads no
# browser, and drives the system's Chromium and Firefox ESR (over WebDriver BiDi).
install_driver() {
  export PUPPETEER_SKIP_DOWNLOAD=1
  (cd "$(dirname "${BASH_SOURCE[0]}")" && npm ci --no-audit --no-fund --silent >/dev/null) ||
    skip_or_fail "npm could not install the browser driver (puppeteer-core)"
}
