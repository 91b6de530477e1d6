#!/usr/bin/env bash
# The manual page as its readers get it: mandoc's lint finds no warning or error, and on an
# 80-column terminal no line of man's output is wider than 80 characters.
# Usage: manual_page_test.sh PAGE
set -euo pipefail
page=$1

ran=()
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

if command -v mandoc >/dev/null; then
  # Style notes are left out: "referenced manual not found" depends on what the machine holds.
  if ! lint=$(mandoc -T lint -W warning "$page" 2>&1); then
    fail "mandoc -T lint:"$'\n'"$lint"
  fi
  ran+=("mandoc -T lint")
fi

if command -v man >/dev/null; then
  # Characters, not bytes: the page shows typographic hyphens and quotes in a UTF-8 locale.
  export LC_ALL=C.UTF-8
  errors=$(mktemp "${TMPDIR:-/tmp}/tonerom-man.XXXXXX")
  status=0
  output=$(MANWIDTH=80 MAN_KEEP_FORMATTING= man -l "$page" 2>"$errors") || status=$?
  [ "$status" = 0 ] || fail "man -l: exit status $status: $(cat "$errors")"
  rm -f "$errors"
  while IFS= read -r line; do
    [ ${#line} -le 80 ] || fail "${#line} columns: $line"
  done <<<"$output"
  [ "$(wc -l <<<"$output")" -gt 100 ] || fail "man -l gave only: $output"
  ran+=("man -l at 80 columns")
fi

if [ ${#ran[@]} = 0 ]; then
  echo "skipped: mandoc and man are missing (Debian packages mandoc, man-db)"
  exit 77
fi
[ "$failed" = 0 ] || exit 1
echo "ok: $(IFS=,; echo "${ran[*]}" | sed 's/,/, /g')"
