#!/usr/bin/env bash
# The live window's CPU cost: kambrel in a window on a virtual display
# (Xvfb) for N seconds, then user+sys time of the whole process tree (the
# show and every program it started) over the wall time, in percent of one
# core. The same run each time: --seed 1, --scale 3 (picture 960x720) and
# --autoplay 5, so that the measured span is the show going from scene to
# scene, not a scene waiting for a key.
#
# With sound, as people run it: the music player and the mixer are part of the cost.
# Where no sound device or server is reachable, SDL's disk driver stands in
# for the card (SDL_AUDIODRIVER=disk into /dev/null, taking a block each
# block's length, in whole ms); a run in which the window still says "no
# sound" fails. An SDL_AUDIODRIVER set in the environment is kept.
#
# usage: bench/window_cpu.sh [SECONDS=120] [RUNS=1] [SHOW_DIR=build/show] [SHOW OPTIONS...]
# e.g. `bench/window_cpu.sh 60 3 build/show --xray` for the window with its x-ray panel;
# a SHOW OPTION given twice (`--autoplay 10`) wins over the one here.
# Prints one line a run, then the median when RUNS > 1. The display server's
# own time is not counted (it stands for the screen), nor is a sound server's;
# SDL's audio thread in the show, woken for every block the card takes, is.
set -euo pipefail
seconds=${1:-120}
runs=${2:-1}
show=${3:-$(cd "$(dirname "$0")/.." && pwd)/build/show}
shift $(( $# < 3 ? $# : 3 ))
extra=("$@")
[ -x "$show/kambrel" ] || { echo "no $show/kambrel: build first" >&2; exit 2; }
show=$(cd "$show" && pwd)  # the runs start in a scratch folder
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (scripts/setup-debian.sh)" >&2; exit 2; }

# The window's own test for a reachable sound device (hosts/audio/audio_output.cpp).
if [ -z "${SDL_AUDIODRIVER:-}" ] && [ -z "${PULSE_SERVER:-}" ] && [ ! -e /dev/snd ]; then
  export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/window_cpu.XXXXXX")
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# A display of its own, on a number the server picks.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
[ -s "$scratch/display" ] || { echo "Xvfb did not start" >&2; exit 2; }
display=:$(head -n1 "$scratch/display")

# One run: prints the percentage. `times` in the subshell gives the time of
# every process it waited for, and each of those waited for its own children.
one_run() {
  (
    cd "$scratch"
    start=$(date +%s%N)
    # SIGINT to the show's process group, as a terminal's Ctrl+C.
    DISPLAY=$display WAYLAND_DISPLAY='' timeout -s INT "$seconds" "$show/kambrel" --seed 1 --scale 3 --autoplay 5 \
      ${extra[@]+"${extra[@]}"} >/dev/null 2>"$scratch/err" || true
    end=$(date +%s%N)
    # A show that ended early (a bad option, no display) measured nothing.
    if (( (end - start) / 1000000 < seconds * 900 )); then
      echo "the show ended after $(( (end - start) / 1000000 )) ms: $(head -c 300 "$scratch/err")" >&2
      exit 2
    fi
    # A silent show leaves out the music and the mixer: not the run people see.
    if grep -q ': no sound' "$scratch/err"; then
      echo "the show ran without sound: $(grep -m1 ': no sound' "$scratch/err")" >&2
      exit 2
    fi
    # The second line of `times`: children's user and system time, as 1m2.345s.
    # (`times` itself, not in a command substitution: that would be a new subshell.)
    times >"$scratch/times"
    cpu=$(tail -n1 "$scratch/times" | awk '{ t = 0; for (i = 1; i <= 2; ++i) { split($i, p, /[ms]/); t += p[1] * 60 + p[2] } print t }')
    awk -v c="$cpu" -v w="$(( (end - start) / 1000000 ))" \
      'BEGIN { printf "%.2f\n", c * 100000 / w }'
  )
}

results=()
for i in $(seq "$runs"); do
  pct=$(one_run) || exit 2
  results+=("$pct")
  echo "run $i: ${pct}% of a core over ${seconds} s"
done
if [ "$runs" -gt 1 ]; then
  printf '%s\n' "${results[@]}" | sort -n | awk '{v[NR] = $1} END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "median: %.2f%% of a core\n", m }'
fi
