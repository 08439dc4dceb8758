#!/usr/bin/env bash
# The demo's inputs, into the folder given: the text to accept, the companion
# file, and two small media files that play: a WAV file (one second of a
# 444 Hz square wave, 8-bit mono at 8000 Hz) and a MIDI file (one track of
# three notes). scripts/demo.sh packs them, and so does the Wine test that
# runs the demo's installer under Wine.
set -euo pipefail
folder=$1
mkdir -p "$folder"

printf 'Aquarium, a screen saver of fish.\r\n\r\nBy installing it you agree to enjoy it.\r\n' \
  > "$folder/licence.txt"
printf '[Aquarium]\r\nfish=12\r\n' > "$folder/Aquarium.dat"

# 444 periods of 18 samples: 7992 bytes of samples behind a 44-byte header.
period=$(printf '\x50%.0s' {1..9}; printf '\xb0%.0s' {1..9})
{
  printf 'RIFF\x5c\x1f\x00\x00WAVEfmt \x10\x00\x00\x00'
  # PCM, one channel, 8000 samples a second, 8000 bytes a second, 1 byte a
  # sample, 8 bits.
  printf '\x01\x00\x01\x00\x40\x1f\x00\x00\x40\x1f\x00\x00\x01\x00\x08\x00'
  printf 'data\x38\x1f\x00\x00'
  for _ in $(seq 444); do printf '%s' "$period"; done
} > "$folder/reef.wav"

# Format 0, one track, 96 ticks a quarter note; the track: three notes of a
# quarter each on channel 1, then its end.
{
  printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60'
  printf 'MTrk\x00\x00\x00\x1c'
  printf '\x00\x90\x3c\x50\x60\x80\x3c\x40'
  printf '\x00\x90\x40\x50\x60\x80\x40\x40'
  printf '\x00\x90\x43\x50\x60\x80\x43\x40'
  printf '\x00\xff\x2f\x00'
} > "$folder/shark.mid"
