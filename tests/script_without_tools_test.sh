#!/usr/bin/env bash
# A script of scripts/ on a machine without the build tools, as an ordinary user: it must name
# the Debian packages and fail, not stop in the middle with "command not found".
# Usage: script_without_tools_test.sh SOURCE_DIR SCRIPT PACKAGE...
set -euo pipefail
source_dir=$1
script=$2
shift 2
packages=("$@")

if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
  echo "skipped: needs root and setpriv (Debian package util-linux)"
  exit 77
fi

# Readable by the unprivileged user, unlike the checkout in some setups.
tmp=$(mktemp -d /tmp/tonerom-script.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin" "$tmp/checkout/scripts" "$tmp/work"
cp "$source_dir/scripts/$script" "$source_dir/scripts/needs.sh" "$tmp/checkout/scripts/"
chmod -R a+rX "$tmp"

# Everything the script might call before it builds, and no build tool.
for command in bash env id dirname pwd nproc; do
  ln -s "$(command -v "$command")" "$tmp/bin/$command"
done

status=0
(cd "$tmp/work" &&
  setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -i PATH="$tmp/bin" "$tmp/bin/bash" "$tmp/checkout/scripts/$script" --version \
    >"$tmp/stdout" 2>"$tmp/stderr") || status=$?

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
[ "$status" != 0 ] || fail "exit status 0"
for package in "${packages[@]}"; do
  grep -qwF -- "$package" "$tmp/stderr" || fail "standard error does not name $package"
done
! grep -q "command not found" "$tmp/stderr" || fail "a command was not found"
[ ! -e "$tmp/checkout/build" ] || fail "a build was started"
if [ "$failed" != 0 ]; then
  echo "exit status $status; standard error:"
  cat "$tmp/stderr"
  exit 1
fi
echo "ok: exit status $status; $(cat "$tmp/stderr")"
