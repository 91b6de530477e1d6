#!/usr/bin/env bash
# Installs the package that package_test.sh left, runs the installed programs from their installed
# paths, and removes the package again. It changes the machine, so it runs only in CI (CI set),
# as root, and only where no tonerom package is installed.
# Usage: package_install_test.sh PACKAGE_DIR
set -euo pipefail
package_dir=$1

if [ -z "${CI:-}" ] || [ "$(id -u)" != 0 ]; then
  echo "skipped: installs a package, so only in CI (CI set) as root"
  exit 77
fi
if [[ $(dpkg-query -W -f='${Status}' tonerom 2>/dev/null) == *installed* ]]; then
  echo "skipped: a tonerom package is installed already"
  exit 77
fi
debs=("$package_dir"/tonerom_*.deb)
if [ ! -f "${debs[0]}" ]; then
  echo "FAIL: no package in $package_dir"
  exit 1
fi
if ! command -v man >/dev/null; then
  echo "FAIL: man is missing (Debian package man-db)"
  exit 1
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tonerom-install.XXXXXX")
cleanup() {
  dpkg --purge tonerom >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT
if ! dpkg -i "${debs[0]}" >"$tmp/dpkg.log" 2>&1; then
  echo "FAIL: dpkg -i ${debs[0]}"
  cat "$tmp/dpkg.log"
  exit 1
fi

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
# A sound file for --prepare, made without sox: 100 samples of 16-bit mono silence at 8000 Hz.
{
  printf 'RIFF\354\000\000\000WAVEfmt \020\000\000\000\001\000\001\000'
  printf '\100\037\000\000\200\076\000\000\002\000\020\000data\310\000\000\000'
  head -c 200 /dev/zero
} >"$tmp/silence.wav"
# A command run from the installed paths in an empty directory, and a line its output must hold;
# every program and library the package brings gets a row.
rows=(
  "/usr/bin/tonerom --version|tonerom 1.0.0"
  "man -aw tonerom|/usr/share/man/man1/tonerom.1.gz"
  "/usr/bin/tonerom --prepare $tmp/silence.wav --force|  high = 144"
)
for row in "${rows[@]}"; do
  command=${row%%|*}
  expected=${row#*|}
  mkdir -p "$tmp/run"
  status=0
  output=$(cd "$tmp/run" && $command 2>&1 </dev/null) || status=$?
  [ "$status" = 0 ] || fail "$command: exit status $status: $output"
  grep -qxF -- "$expected" <<<"$output" || fail "$command: no line \"$expected\" in: $output"
done

# Without /proc the installed tool finds its module at the path it was installed for: in a mount
# namespace of its own, /proc hidden, where the machine allows one.
if unshare --mount --propagation private true 2>/dev/null; then
  mkdir -p "$tmp/noproc"
  status=0
  output=$(cd "$tmp/noproc" && unshare --mount --propagation private sh -c \
    'mount -t tmpfs none /proc && exec /usr/bin/tonerom --prepare "$1"' sh "$tmp/silence.wav" \
    2>&1 </dev/null) || status=$?
  [ "$status" = 0 ] || fail "--prepare without /proc: exit status $status: $output"
  grep -qxF -- "  high = 144" <<<"$output" || fail "--prepare without /proc: $output"
fi

dpkg --purge tonerom >"$tmp/purge.log" 2>&1 || fail "dpkg --purge: $(cat "$tmp/purge.log")"
for path in /usr/bin/tonerom /usr/libexec/tonerom /usr/share/man/man1/tonerom.1.gz \
  /usr/share/doc/tonerom; do
  [ ! -e "$path" ] || fail "$path is left after the package was removed"
done
[ "$failed" = 0 ] || exit 1
echo "ok: installed, ran ${#rows[@]} commands from the installed paths, removed"
