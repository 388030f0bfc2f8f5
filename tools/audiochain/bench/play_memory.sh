#!/usr/bin/env bash
# Peak memory of `audiochain play` as a whole process on 60 s and 600 s of
# 44.1 kHz mono speech-like sound, as PCM WAV and as MP3 (made by
# `audiochain encode-mp3` at 64 kbit/s, so without an information frame:
# the reader counts its frames at the opening). What is played goes to the
# heard file and is not kept in memory, so the peak is flat in the length.
#   play_memory.sh
# Needs sox (in packages.txt) and GNU time (/usr/bin/time, the Debian
# package time).
set -eu
export LC_ALL=C
audiochain=${AUDIOCHAIN:-"$(dirname "$(realpath "$0")")/../bin/audiochain"}
command -v sox >/dev/null || { echo "$0: needs sox" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "$0: needs /usr/bin/time" >&2; exit 2; }
[ -x "$audiochain" ] || { echo "$0: no $audiochain" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Noise through a 500 Hz resonance under a 2 Hz syllable-like swell.
for seconds in 60 600; do
  sox -n -r 44100 -c 1 -b 16 "$work/$seconds.wav" synth "$seconds" whitenoise band 500 200 tremolo 2 75 gain -n -14
  "$audiochain" encode-mp3 --bitrate 64 "$work/$seconds.wav" "$work/$seconds.mp3" >/dev/null
done

# Peak resident memory in KiB and wall time of one whole process.
measure() {
  TMPDIR=$work /usr/bin/time -f "%M %e" -o "$work/time.txt" "$audiochain" play "$1" --out "$work/heard.wav" >/dev/null ||
    { echo "$0: failed: play $1" >&2; exit 1; }
  cat "$work/time.txt"
}

echo "audiochain play, whole processes (load: $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-8s %16s %16s\n' "" "peak, 60 s" "peak, 600 s"
for kind in wav mp3; do
  read -r small small_s < <(measure "$work/60.$kind")
  read -r large large_s < <(measure "$work/600.$kind")
  printf '%-8s %10s KiB %10s KiB   (%s s, %s s)\n' "$kind" "$small" "$large" "$small_s" "$large_s"
done
