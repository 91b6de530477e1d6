# What the scripts take from Debian, in one place: sourced by scripts/run, scripts/package,
# scripts/test and bench/run, each naming the lists it needs. An entry is what is looked for,
# then "=" and the package that brings it: a command on PATH, or a path (a pattern where the
# architecture decides the place). Only bash's own commands are used before the install, so
# that a machine without the build tools is told what is missing.

# The tool and its sound module.
needs_build=(
  "cmake=cmake" "g++=g++" "make=make" "pkg-config=pkg-config"
  "/usr/include/sndfile.h=libsndfile1-dev" "/usr/include/soxr.h=libsoxr-dev"
)
# The Debian package: without dpkg-shlibdeps it would have no Depends field; without file cpack
# stops halfway.
needs_package=("gzip=gzip" "file=file" "dpkg-shlibdeps=dpkg-dev")
# The tests, the checks and the fuzz targets. sox writes MP3 only with its format library; the
# seccomp library only checks the module's filter program.
needs_test=(
  "clang++=clang" "clang-format=clang-format" "clang-tidy=clang-tidy"
  "run-clang-tidy=clang-tidy" "pasmo=pasmo" "z80asm=z80asm" "srec_cat=srecord"
  "crc32=libarchive-zip-perl" "tmux=tmux" "setpriv=util-linux" "setsid=util-linux" "sox=sox"
  "/usr/lib/*/sox/libsox_fmt_mp3.so=libsox-fmt-mp3" "/usr/include/gtest/gtest.h=libgtest-dev"
  "/usr/include/zlib.h=zlib1g-dev" "/usr/include/seccomp.h=libseccomp-dev"
)
# libFuzzer's runtime, wherever this clang keeps it; the package follows clang's major version.
# Without clang yet, the one that comes with it.
if command -v clang++ >/dev/null 2>&1; then
  clang_version=$(clang++ -dumpversion)
  needs_test+=("$(clang++ --print-runtime-dir)/libclang_rt.fuzzer-x86_64.a=libclang-rt-${clang_version%%.*}-dev")
else
  needs_test+=("/usr/lib/llvm-14/lib/clang/14*/lib/linux/libclang_rt.fuzzer-x86_64.a=libclang-rt-14-dev")
fi
# The checks of the package and of the manual page, and the installed package's `man -w`: the
# test command installs them as root, and otherwise skips their checks.
needs_test_checks=("lintian=lintian" "mandoc=mandoc" "man=man-db")
# The benchmark: what it measures against and with, and Google Benchmark.
needs_bench=(
  "strace=strace" "srec_cat=srecord" "xxd=xxd" "/usr/bin/time=time" "python3=python3" "sox=sox"
  "/usr/include/benchmark/benchmark.h=libbenchmark-dev"
)

# The packages that bring what is missing from the named lists, each once, one a line.
missing_packages() {
  local list entry wanted
  local -A named=()
  for list in "$@"; do
    local -n entries=$list
    for entry in "${entries[@]}"; do
      wanted=${entry%=*}
      if [[ $wanted == /* ]]; then
        compgen -G "$wanted" >/dev/null && continue
      else
        command -v "$wanted" >/dev/null 2>&1 && continue
      fi
      [ -n "${named[${entry##*=}]:-}" ] || printf '%s\n' "${entry##*=}"
      named[${entry##*=}]=1
    done
    unset -n entries
  done
}

# What the named lists miss, installed through apt-get when this runs as root; otherwise named on
# standard error, and the call fails. Standard output is left alone: scripts/run's is the tool's.
provide() {
  local missing=()
  mapfile -t missing < <(missing_packages "$@")
  [ ${#missing[@]} -gt 0 ] || return 0
  if [ "$(id -u)" != 0 ]; then
    echo "missing Debian packages: ${missing[*]} (install them, or run this as root)" >&2
    return 1
  fi
  echo "installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >&2 &&
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
