#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz") and runs each one for the given number of
# seconds (default 600) on a scratch copy of its seed corpus under build-fuzz/, then prints
# libFuzzer's final figures per target. Findings land in build-fuzz/fuzz-artifacts/<target>/,
# full logs in build-fuzz/fuzz-logs/. Exits non-zero when a target stopped on a finding.
#   usage: scripts/run-fuzzers.sh [seconds [target...]]   (all targets when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-600}"
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: $0 [seconds [target...]]" >&2; exit 2; }
shift $(( $# > 0 ? 1 : 0 ))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for seeds in fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

failed=()
for target in "${targets[@]}"; do
  seeds="fuzz/corpus/$target/"
  binary="build-fuzz/fuzz/$target"
  [ -x "$binary" ] || { echo "missing fuzz target $binary" >&2; failed+=("$target"); continue; }

  corpus="build-fuzz/fuzz-corpus/$target"
  artifacts="build-fuzz/fuzz-artifacts/$target/"
  log="build-fuzz/fuzz-logs/$target.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  cp "$seeds"* "$corpus/"

  echo "== $target: ${seconds} s"
  if "$binary" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$artifacts" "$corpus" >"$log" 2>&1; then
    grep -E '^(#[0-9]+[[:space:]]+DONE|Done [0-9]+ runs|stat::)' "$log" || true
  else
    failed+=("$target")
    echo "!! $target stopped on a finding; last lines of $log:"
    tail -n 40 "$log"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
