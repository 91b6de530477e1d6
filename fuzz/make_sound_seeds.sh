#!/usr/bin/env bash
# Makes the decoding target's seeds: one small file for each format the sound file library
# reads here, made by sox, into DIRECTORY. Without sox it makes none and says so.
# Usage: make_sound_seeds.sh DIRECTORY
set -euo pipefail
out=$1
mkdir -p "$out"
if ! command -v sox >/dev/null; then
  echo "sox is missing (Debian package sox): no seeds made"
  exit 77
fi
tone=(synth 0.05 sine 440 vol 0.5)
# name = sox's options for the output
seeds=(
  "pcm8.wav=-b 8 -e unsigned-integer" "pcm16.wav=-b 16 -e signed-integer"
  "pcm24.wav=-b 24 -e signed-integer" "pcm32.wav=-b 32 -e signed-integer"
  "float.wav=-b 32 -e floating-point" "alaw.wav=-e a-law" "ulaw.wav=-e u-law"
  "ima.wav=-e ima-adpcm" "ms.wav=-e ms-adpcm" "gsm.wav=-r 8000 -c 1 -e gsm-full-rate"
  "sound.aiff=-b 16" "sound.aifc=-b 16 -e signed-integer" "sound.flac=-b 16"
  "sound.ogg=" "sound.mp3="
)
for seed in "${seeds[@]}"; do
  name=${seed%%=*}
  read -r -a options <<<"${seed#*=}"
  sox -n -r 8000 -c 2 "${options[@]}" "$out/$name" "${tone[@]}"
done
