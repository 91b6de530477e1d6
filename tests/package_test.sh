#!/usr/bin/env bash
# Builds the Debian package from the source tree as a release would, in a directory of its own,
# checks what it holds and what it says about itself, and leaves it in OUTPUT_DIR for the test
# that installs it.
# Usage: package_test.sh SOURCE_DIR CMAKE CPACK CXX_COMPILER OUTPUT_DIR
set -euo pipefail
source_dir=$1
cmake=$2
cpack=$3
cxx=$4
output_dir=$5
rm -f "$output_dir"/*.deb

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
  -DTONEROM_TESTS=OFF -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_INSTALL_PREFIX=/usr
# TONEROM_JOBS bounds this build too, as it does the test command's own.
step build "$cmake" --build "$build" -j"${TONEROM_JOBS:-$(nproc)}"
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
-rw-r--r-- root/root ./usr/libexec/tonerom/prepare.so
-rw-r--r-- root/root ./usr/libexec/tonerom/prepare_wav.so
-rw-r--r-- root/root ./usr/share/doc/tonerom/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/tonerom/copyright
-rw-r--r-- root/root ./usr/share/man/man1/tonerom.1.gz"
[ "$files" = "$expected" ] || fail "files in the package:"$'\n'"$files"

dpkg-deb -x "$deb" "$tmp/root"
doc=$tmp/root/usr/share/doc/tonerom
page=$tmp/root/usr/share/man/man1/tonerom.1.gz
for compressed in "$page" "$doc/changelog.gz"; do
  if ! gzip -t "$compressed"; then
    fail "${compressed#"$tmp/root"} is no valid gzip file"
  else
    # No file name and no time stamp in the header, so every build gives the same bytes; the
    # strongest compression, which Debian asks for.
    header=$(od -An -tx1 -N9 "$compressed" | tr -d ' \n')
    [ "$header" = 1f8b08000000000002 ] || fail "gzip header of ${compressed#"$tmp/root"}: $header"
  fi
done
gzip -dc "$page" | cmp -s - "$source_dir/doc/tonerom.1" ||
  fail "the manual page differs from doc/tonerom.1"
cmp -s "$doc/copyright" "$source_dir/packaging/copyright" ||
  fail "the copyright file differs from packaging/copyright"
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$doc/copyright" || fail "the copyright file is not in the machine-readable format"
grep -qx 'Copyright: 2026 The tonerom authors' "$doc/copyright" ||
  fail "the copyright file names other holders"
# The licence in the package is the one at the root, line for line.
awk 'text { print; next } previous == "" && /^License: Expat$/ { text = 1 } { previous = $0 }' \
  "$doc/copyright" | sed 's/^ //; s/^\.$//' |
  cmp -s - <(tail -n +5 "$source_dir/LICENSE") || fail "the copyright file's licence differs from LICENSE"

# The binary and the sound module: hardened as Debian builds them, without the compilers'
# version strings.
binary=$tmp/root/usr/bin/tonerom
module=$tmp/root/usr/libexec/tonerom/prepare.so
wav_module=$tmp/root/usr/libexec/tonerom/prepare_wav.so
if command -v readelf >/dev/null; then
  for object in "$binary" "$module" "$wav_module"; do
    name=${object#"$tmp/root"}
    sections=$(readelf -SW "$object")
    ! grep -q '\.comment' <<<"$sections" || fail "$name keeps its .comment section"
    ! grep -q '\.debug_' <<<"$sections" || fail "$name is not stripped"
    # Whole outputs first: a reader that stops at the first match would end the writer by
    # SIGPIPE, which pipefail reports as a failure of the check.
    dynamic=$(readelf -dW "$object")
    segments=$(readelf -lW "$object")
    grep -q 'BIND_NOW' <<<"$dynamic" || fail "$name is not linked with -z now"
    grep -q GNU_RELRO <<<"$segments" || fail "$name is not linked with -z relro"
  done
  dynamic=$(readelf -dW "$binary")
  # Only the module needs the sound libraries and the sandbox's.
  ! grep -qE 'libsndfile|libsoxr|libseccomp' <<<"$dynamic" || fail "the binary links a sound library"
  # Each module exports its entry point alone; the plain WAV one needs no sound file library.
  for object in "$module" "$wav_module"; do
    exports=$(nm -D --defined-only "$object")
    [ "$(wc -l <<<"$exports")" = 1 ] && grep -q ' T toneromPrepareV2$' <<<"$exports" ||
      fail "${object#"$tmp/root"} exports more than its entry point:"$'\n'"$exports"
  done
  ! grep -q libsndfile <<<"$(readelf -dW "$wav_module")" ||
    fail "prepare_wav.so links the sound file library"
  grep -q 'Flags:.*PIE' <<<"$dynamic" || fail "the binary is not position-independent"
  symbols=$(readelf --dyn-syms -W "$binary")
  grep -q __stack_chk_fail <<<"$symbols" || fail "the binary has no stack protector"
fi

# The packaged program runs.
mkdir "$tmp/run"
(cd "$tmp/run" && printf '1\n131072\n' | "$tmp/root/usr/bin/tonerom" >/dev/null) ||
  fail "the packaged tonerom ended with status $?"
[ -f "$tmp/run/blck_F.asm" ] || fail "the packaged tonerom wrote no blck_F.asm"
# It finds its sound module relative to itself.
refusal=$(cd "$tmp/run" && "$tmp/root/usr/bin/tonerom" --prepare blck_0.asm --force 2>&1) || true
[[ $refusal == *"not a sound file this tool reads"* ]] ||
  fail "the packaged tonerom --prepare did not reach its module: $refusal"

field() {
  dpkg-deb -f "$deb" "$1"
}
[ "$(field Package)" = tonerom ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.0.0 ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$architecture" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
libc='(^|[ ,|])libc6([ ,(|]|$)'
[[ "$(field Depends)" =~ $libc ]] || fail "Depends: $(field Depends)"
# The sound module's libraries, found by dpkg-shlibdeps in the module.
for library in libsndfile1 libsoxr0; do
  pattern="(^|[ ,|])$library([ ,(|]|\$)"
  [[ "$(field Depends)" =~ $pattern ]] || fail "Depends without $library: $(field Depends)"
done
# An address at a real domain form: lintian refuses localhost and hosts without a dot.
name_and_address='^[^<]+ <[^@>]+@[^>.]+\.[^>]+>$'
[[ "$(field Maintainer)" =~ $name_and_address ]] || fail "Maintainer: $(field Maintainer)"
[[ "$(field Maintainer)" != *localhost* ]] || fail "Maintainer: $(field Maintainer)"
[ "$(field Suggests)" = "pasmo | z80asm, sox, srecord" ] || fail "Suggests: $(field Suggests)"
# The changelog of a native package: its version is the package's, its maintainer the same.
changelog=$tmp/changelog
gzip -dc "$doc/changelog.gz" >"$changelog"
[ "$(dpkg-parsechangelog -l "$changelog" -S Version)" = "$(field Version)" ] ||
  fail "changelog version: $(dpkg-parsechangelog -l "$changelog" -S Version)"
[ "$(dpkg-parsechangelog -l "$changelog" -S Maintainer)" = "$(field Maintainer)" ] ||
  fail "changelog maintainer: $(dpkg-parsechangelog -l "$changelog" -S Maintainer)"
# A summary line, then a longer text.
description=$(field Description)
summary=$(head -n 1 <<<"$description")
[ -n "$summary" ] && [ ${#summary} -le 80 ] || fail "Description summary: $summary"
[ "$(wc -l <<<"$description")" -ge 2 ] || fail "Description without a longer text"

# Debian's own judgement: no error and no warning. The infos it gives are listed in doc/design.md.
lintian_note="lintian is missing (Debian package lintian): not run"
if command -v lintian >/dev/null; then
  if lintian --fail-on error,warning --display-info --pedantic "$deb" >"$tmp/lintian.log" 2>&1; then
    lintian_note="lintian: $(grep -c '^[IP]:' "$tmp/lintian.log" || true) infos, no error or warning"
  else
    fail "lintian:"$'\n'"$(cat "$tmp/lintian.log")"
  fi
fi

# Without dpkg-shlibdeps on PATH cpack must refuse, not build a package without Depends.
mkdir "$tmp/path"
for dir in /usr/local/bin /usr/bin /bin /usr/sbin /sbin; do
  for program in "$dir"/*; do
    name=${program##*/}
    [ "$name" = dpkg-shlibdeps ] || [ -e "$tmp/path/$name" ] || ln -s "$program" "$tmp/path/$name"
  done
done
mv "$deb" "$tmp/good.deb"
if (cd "$build" && PATH=$tmp/path "$cpack" -G DEB) >"$tmp/refused.log" 2>&1; then
  fail "cpack built a package without dpkg-shlibdeps"
fi
grep -q 'dpkg-dev' "$tmp/refused.log" || fail "cpack's refusal does not name dpkg-dev:"$'\n'"$(cat "$tmp/refused.log")"
[ ! -e "$deb" ] || fail "a package was left without dpkg-shlibdeps"

if [ "$failed" != 0 ]; then
  echo "control information:"
  dpkg-deb -I "$tmp/good.deb"
  exit 1
fi
cp "$tmp/good.deb" "$output_dir/$(basename "$deb")"
echo "ok: $(basename "$deb"), Depends: $(dpkg-deb -f "$tmp/good.deb" Depends); $lintian_note"
