#!/usr/bin/env bash
# Ctrl-C at random moments into 1600x1200 recordings of kambrel, with a busy
# loop on every core. Each run must end with code 130, the show's child
# program (when one runs) gone within a second of the signal, and leave a file
# that plays (ffprobe counts its frames, ffmpeg decodes it without a word) and
# one line saying how much of the show the file holds, as the file has it.
# Odd runs record from the start (scenes of kambrel itself), even ones from
# ShadeBobs1 (glowdab, a child program).
#
# usage: bench/record_interrupt_soak.sh [RUNS=20] [SHOW_DIR=build/show] [LATEST_S=8]
# The signal comes 0 to LATEST_S seconds after the encoder took the first
# frame. Prints one line a run and the tally; exits 1 when a run did not pass.
set -euo pipefail
runs=${1:-20}
show=${2:-$(cd "$(dirname "$0")/.." && pwd)/build/show}
latest=${3:-8}
[ -x "$show/kambrel" ] || { echo "no $show/kambrel: build first" >&2; exit 2; }
show=$(cd "$show" && pwd)
for tool in ffmpeg ffprobe pgrep; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done
frame_bytes=$(( 1600 * 1200 * 3 / 2 ))

scratch=$(mktemp -d "${TMPDIR:-/tmp}/record_soak.XXXXXX")
busy=()
cleanup() {
  for pid in ${busy[@]+"${busy[@]}"}; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
for _ in $(seq "$(nproc)"); do
  (while :; do :; done) &
  busy+=($!)
done
set -m  # every run in its own process group, as a terminal's job

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# Bytes the process has read (for the encoder: nearly all from its input pipes).
read_bytes() { sed -n 's/^rchar: //p' "/proc/$1/io" 2>/dev/null || echo 0; }

passed=0
for i in $(seq "$runs"); do
  mp4=$scratch/run$i.mp4
  from=()
  (( i % 2 )) || from=(--scene ShadeBobs1)
  delay=$(awk -v seed="$RANDOM$i" -v latest="$latest" 'BEGIN { srand(seed); printf "%.2f", rand() * latest }')
  (cd "$scratch" && exec "$show/kambrel" --seed "$i" --autoplay 3 ${from[@]+"${from[@]}"} --record "$mp4" \
    >/dev/null 2>"$scratch/err$i") &
  pid=$!
  # Into the recording: from the encoder's first frame.
  encoder=
  for _ in $(seq 3000); do
    [ -n "$encoder" ] || encoder=$(pgrep -P "$pid" -x ffmpeg || true)
    [ -n "$encoder" ] && [ "$(read_bytes "$encoder")" -ge "$frame_bytes" ] && break
    sleep 0.02
  done
  sleep "$delay"
  # The show's programs but the top one: its children, the encoder aside.
  children=$(pgrep -P "$pid" | grep -vx "${encoder:-0}" || true)
  kill -INT -- "-$pid" 2>/dev/null || true
  sent=$(now_ms)
  show_gone=-1
  while kill -0 "$pid" 2>/dev/null; do
    if [ "$show_gone" -lt 0 ]; then
      alive=0
      for child in $children; do kill -0 "$child" 2>/dev/null && alive=1; done
      [ "$alive" = 1 ] || show_gone=$(( $(now_ms) - sent ))
    fi
    sleep 0.01
  done
  exited=$(( $(now_ms) - sent ))
  [ "$show_gone" -ge 0 ] || show_gone=$exited
  code=0
  wait "$pid" || code=$?
  line=$(grep -E 'kambrel: (record|nothing)' "$scratch/err$i" || true)
  frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of default=nw=1:nk=1 "$mp4" 2>/dev/null || true)
  decode=$(ffmpeg -v error -nostdin -i "$mp4" -f null - 2>&1 || echo "ffmpeg failed")
  # What the line says the file holds, in frames or in tenths of a second.
  said=$(sed -n 's/.* holds the first .* s of the show (\([0-9]*\) frames).*/\1/p; s/.* keeps the first \([0-9.]*\) s.*/\1 s/p' <<<"$line")
  problem=
  if [ "$code" != 130 ]; then problem="exit code $code"
  elif [ -n "$children" ] && [ "$show_gone" -ge 1000 ]; then problem="the child program took $show_gone ms to go"
  elif [ -z "$frames" ] || [ "$frames" = 0 ]; then problem="no playable file"
  elif [ -n "$decode" ]; then problem="decoding says: $(head -c 200 <<<"$decode")"
  elif [ -z "$said" ]; then problem="the line does not say what the file holds"
  elif [[ "$said" == *" s" ]]; then
    awk -v s="${said% s}" -v f="$frames" 'BEGIN { d = f / (25175000 / 359200) - s; exit !(d > -0.051 && d < 0.051) }' ||
      problem="the line says ${said}, the file holds $frames frames"
  elif [ "$said" != "$frames" ]; then problem="the line says $said frames, the file holds $frames"
  fi
  if [ -z "$problem" ]; then
    passed=$(( passed + 1 ))
    verdict="ok"
  else
    verdict="NOT OK: $problem"
  fi
  child_note="no child program"
  [ -z "$children" ] || child_note="child gone after $(printf '%4d' "$show_gone") ms"
  printf 'run %2d (%s): Ctrl-C %4.2f s in; %s, exit after %4d ms; %s frames; %s\n    %s\n' "$i" \
    "$([ ${#from[@]} = 0 ] && echo start || echo ShadeBobs1)" "$delay" "$child_note" "$exited" "${frames:-no}" \
    "$verdict" "${line:-(no line)}"
  rm -f "$mp4"
done
echo "$passed of $runs interrupted recordings left a playable file and a line saying what it holds ($(nproc) busy loops)"
[ "$passed" = "$runs" ]
