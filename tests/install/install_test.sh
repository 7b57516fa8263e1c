#!/usr/bin/env bash
# usage: install_test.sh CMAKE BUILD_DIR SHOW_DIR
# Installs the build into a scratch prefix, checks that every file of the
# show's directory landed in bin/ or share/kambrel/, then runs the installed
# programs from an unrelated folder: kambrel must start every child from bin/
# and read every data file from share/kambrel/.
set -uo pipefail
cmake=$1 build=$2 show=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kambrel_install.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
failed=0
fail() { echo "FAIL: $*"; failed=1; }

"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; fail "cmake --install"; exit 1; }

children=()
for file in "$show"/*; do
  name=$(basename "$file")
  if [[ $name == *.so ]]; then
    [ -f "$prefix/bin/$name" ] || fail "host module $name not installed beside the programs"
  elif [ -x "$file" ]; then
    [ -x "$prefix/bin/$name" ] || fail "program $name not installed in bin/"
    [ "$name" = kambrel ] || children+=("$name")
  else
    cmp -s "$file" "$prefix/share/kambrel/$name" || fail "data file $name not installed in share/kambrel/"
  fi
done
[ -x "$prefix/bin/wux" ] || fail "wux not installed in bin/"
[ ${#children[@]} -gt 0 ] || fail "no child programs in $show"
[ -f "$prefix/share/doc/kambrel/LICENSE" ] || fail "LICENSE not installed"

mkdir "$scratch/elsewhere" && cd "$scratch/elsewhere" || exit 1
"$prefix/bin/kambrel" --headless --autoplay 1 --seed 1 --trace trace.json >out.txt 2>&1
code=$?
[ $code -eq 0 ] || { cat out.txt; fail "kambrel exited with $code"; }
grep -q '"event":"program_skipped"' trace.json && fail "kambrel skipped a program: $(grep program_skipped trace.json | head -3)"
for child in "${children[@]}"; do
  grep '"event":"program_start"' trace.json | grep -q "\"file\":\"${child^^}.EXE\"" || fail "$child was not started"
done
data=$(cd "$prefix/share/kambrel" && pwd -P)  # the programs see the physical path
grep -q "\"module\":\"$data/DRUMDEMO.MOD\"" trace.json || fail "the music was not played from share/kambrel"
grep -q '"event":"runtime_error"' trace.json && fail "a program ended with a run-time error"
grep -qi 'not found' out.txt && fail "a file was not found: $(grep -i 'not found' out.txt | head -3)"

# A child on its own finds its pictures too, and writes its frames here.
"$prefix/bin/glowdab" --headless --autoplay 1 --seed 1 --frames frames >glowdab.txt 2>&1
code=$?
[ $code -eq 0 ] || { cat glowdab.txt; fail "glowdab exited with $code"; }
frames=$(find frames -name '*.png' 2>/dev/null | wc -l)
[ "$frames" -gt 0 ] || fail "glowdab wrote no frames"
grep -qi 'not found' glowdab.txt && fail "glowdab did not find a file"

[ $failed -eq 0 ] && echo "installed show ran from $prefix: ${#children[@]} children, $frames glowdab frames"
exit $failed
