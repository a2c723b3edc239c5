# shellcheck shell=bash
# Sourced by the tools: installs the Debian packages named, when some are missing. apt's own
# lines go to standard error as it works, so a failure shows apt's reason.

# tell TEXT: a line on what a tool is doing, for a person at a terminal; a script or a test that
# reads a tool's output gets none.
tell() {
  if [ -t 2 ]; then echo "$*" >&2; fi
}

# How long an install waits for another one (or an automatic upgrade) to let go of the
# package manager's locks before it fails: 10 minutes.
apt_lock_wait=600

# apt-get with the given arguments. dpkg's lock is awaited by apt itself (DPkg::Lock::Timeout);
# the lock of the package lists, which `apt-get update` takes, is not, so while apt says it
# could not get a lock it is run again, until the same time has passed.
apt_get_waiting() {
  local deadline=$((SECONDS + apt_lock_wait)) log status
  log=$(mktemp)
  while :; do
    # apt's status by a file, the pipeline's being tee's whatever the caller's options.
    { apt-get -q -o DPkg::Lock::Timeout=$((deadline - SECONDS)) "$@" 2>&1; echo $? >"$log.status"; } |
      tee "$log" >&2
    status=$(cat "$log.status")
    if [ "$status" -ne 0 ] && grep -q "Could not get lock" "$log" && [ "$SECONDS" -lt "$deadline" ]; then
      echo "waiting for the package manager's lock, $apt_lock_wait s at most in all" >&2
      sleep 5
      continue
    fi
    rm -f "$log" "$log.status"
    return "$status"
  done
}

ensure_packages() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing Debian packages; install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    return 1
  fi
  echo "installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  if ! { apt_get_waiting update && apt_get_waiting install -y "${missing[@]}"; }; then
    echo "installing ${missing[*]} failed; apt's reason is above" >&2
    return 1
  fi
}
