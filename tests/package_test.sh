#!/usr/bin/env bash
# Builds the Debian package from the source tree as a release would, in a directory of its own,
# and checks what it holds and what it says about itself.
# Usage: package_test.sh SOURCE_DIR CMAKE CPACK CXX_COMPILER
set -euo pipefail
source_dir=$1
cmake=$2
cpack=$3
cxx=$4

for pair in dpkg-deb=dpkg dpkg-shlibdeps=dpkg-dev file=file gzip=gzip; do
  if ! command -v "${pair%%=*}" >/dev/null; then
    echo "skipped: ${pair%%=*} is missing (Debian package ${pair#*=})"
    exit 77
  fi
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tonerom-package.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
build=$tmp/build

step() {
  local name=$1
  shift
  if ! "$@" >"$tmp/$name.log" 2>&1; then
    echo "FAIL: $name: $*"
    cat "$tmp/$name.log"
    exit 1
  fi
}
step configure "$cmake" -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DTONEROM_TESTS=OFF -DCMAKE_CXX_COMPILER="$cxx"
step build "$cmake" --build "$build" -j"$(nproc)"
step cpack sh -c 'cd "$1" && "$2" -G DEB' sh "$build" "$cpack"

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

architecture=$(dpkg --print-architecture)
deb=$build/tonerom_1.0.0_${architecture}.deb
if [ ! -f "$deb" ]; then
  echo "FAIL: no $deb; packages made:"
  ls "$build"/*.deb || true
  exit 1
fi

# The files, with their modes and owners; the directories leading to them are not listed.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }')
expected="-rwxr-xr-x root/root ./usr/bin/tonerom
-rw-r--r-- root/root ./usr/share/man/man1/tonerom.1.gz"
[ "$files" = "$expected" ] || fail "files in the package:"$'\n'"$files"

dpkg-deb -x "$deb" "$tmp/root"
page=$tmp/root/usr/share/man/man1/tonerom.1.gz
if ! gzip -t "$page"; then
  fail "the manual page is no valid gzip file"
else
  gzip -dc "$page" | cmp -s - "$source_dir/doc/tonerom.1" ||
    fail "the manual page differs from doc/tonerom.1"
  # No file name and no time stamp in the header, so every build gives the same bytes.
  header=$(od -An -tx1 -N8 "$page" | tr -d ' \n')
  [ "$header" = 1f8b080000000000 ] || fail "gzip header $header"
fi

# The packaged program runs.
mkdir "$tmp/run"
(cd "$tmp/run" && printf '1\n131072\n' | "$tmp/root/usr/bin/tonerom" >/dev/null) ||
  fail "the packaged tonerom ended with status $?"
[ -f "$tmp/run/blck_F.asm" ] || fail "the packaged tonerom wrote no blck_F.asm"

field() {
  dpkg-deb -f "$deb" "$1"
}
[ "$(field Package)" = tonerom ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.0.0 ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$architecture" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
libc='(^|[ ,|])libc6([ ,(|]|$)'
[[ "$(field Depends)" =~ $libc ]] || fail "Depends: $(field Depends)"
name_and_address='^[^<]+ <[^@>]+@[^>]+>$'
[[ "$(field Maintainer)" =~ $name_and_address ]] || fail "Maintainer: $(field Maintainer)"
# A summary line, then a longer text.
description=$(field Description)
summary=$(head -n 1 <<<"$description")
[ -n "$summary" ] && [ ${#summary} -le 80 ] || fail "Description summary: $summary"
[ "$(wc -l <<<"$description")" -ge 2 ] || fail "Description without a longer text"

if [ "$failed" != 0 ]; then
  echo "control information:"
  dpkg-deb -I "$deb"
  exit 1
fi
echo "ok: $(basename "$deb"), Depends: $(field Depends)"
