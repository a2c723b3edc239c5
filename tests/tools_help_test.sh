#!/usr/bin/env bash
# Every command in tools/ answers --help at once: from a copy of tools/ alone, where nothing
# could be built or installed, each prints its head comment and exits 0.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/tools" "$work/tools"
failed=0
for tool in "$work"/tools/*; do
  [ -f "$tool" ] && [ -x "$tool" ] || continue
  name=${tool#"$work/"}
  first=$(sed -n '2s/^# \{0,1\}//p' "$tool")
  if ! out=$(PATH=/usr/bin:/bin timeout 10 "$tool" --help 2>&1); then
    echo "$name --help failed: $out" >&2
    failed=1
  elif [ "$(head -n1 <<<"$out")" != "$first" ]; then
    echo "$name --help does not begin with its head comment: $(head -n1 <<<"$out")" >&2
    failed=1
  fi
done
exit $failed
