#!/usr/bin/env bash
# What `make test` costs from a clean clone with no compiler cache: wall and
# CPU time (user + system, of every process the phase waited for) of its
# configure, build and ctest phases, with the machine's load average during
# each. Wall time means little on a loaded machine; CPU time less so, but it
# grows with load too (shared caches, memory bandwidth, frequency), so compare
# figures taken at similar load.
#
#   tools/ci-cost.sh [-j JOBS] [--keep] [COMMIT]
#
# COMMIT (default HEAD) is cloned from this repository into a temporary folder,
# so only committed work is measured. --keep leaves the clone for a look at
# build/test/.ninja_log and Testing/Temporary/LastTest.log.
set -euo pipefail

jobs=$(nproc)
keep=0
commit=HEAD
while [[ $# -gt 0 ]]; do
  case "$1" in
    -j) jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) commit=$1; shift ;;
  esac
done

repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
rev=$(git -C "$repo" rev-parse --verify "$commit^{commit}")

work=$(mktemp -d /tmp/torvin-ci-cost.XXXXXX)
sampler=
cleanup() {
  [[ -z "$sampler" ]] || kill "$sampler" 2>/dev/null || true
  [[ $keep -eq 1 ]] || rm -rf "$work"
}
trap cleanup EXIT
git clone -q --no-hardlinks "$repo" "$work/src"
git -C "$work/src" checkout -q --detach "$rev"
cd "$work/src"

# No launcher and no cache: every unit is compiled.
export CCACHE_DISABLE=1
make --no-print-directory deps
[[ -x /usr/bin/time ]] || {
  echo "ERROR: /usr/bin/time is needed (Debian package time)" >&2; exit 1; }

# The 1-minute load average every 10 s, to tell under what load each phase
# ran: its mean over the phase, and its highest.
sample_load() {
  while :; do cut -d' ' -f1 /proc/loadavg >>"$work/load.$1"; sleep 10; done
}

declare -A wall cpu user sys load
status=0
for phase in configure build ctest; do
  log="$work/$phase.log"
  echo "== $phase ($log)"
  cut -d' ' -f1 /proc/loadavg >"$work/load.$phase"
  sample_load "$phase" &
  sampler=$!
  set +e
  /usr/bin/time -f '%e %U %S' -o "$work/$phase.time" \
    make --no-print-directory LAUNCHER= JOBS="$jobs" "test-$phase" >"$log" 2>&1
  rc=$?
  set -e
  kill "$sampler"
  wait "$sampler" 2>/dev/null || true
  sampler=
  cut -d' ' -f1 /proc/loadavg >>"$work/load.$phase"
  load[$phase]=$(awk '{ s += $1; if ($1 > m) m = $1 } END { printf "%.1f/%.1f", s / NR, m }' "$work/load.$phase")
  # On failure time writes a status line first; the figures are the last line.
  read -r w u s < <(tail -n 1 "$work/$phase.time")
  wall[$phase]=$w; user[$phase]=$u; sys[$phase]=$s
  cpu[$phase]=$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.1f", u + s }')
  if [[ $rc -ne 0 ]]; then
    echo "ERROR: make test-$phase failed ($rc); last lines of its log:" >&2
    tail -n 40 "$log" >&2
    status=$rc
    break
  fi
done

echo
echo "commit $rev, -j$jobs, $(nproc) cores; load = 1-minute load average, mean/highest"
printf '%-10s %9s %9s %9s %9s %9s %11s\n' phase wall-min cpu-min user-min sys-min cpu-s load
tw=0; tu=0; ts=0
for phase in configure build ctest; do
  [[ -n "${wall[$phase]:-}" ]] || continue
  awk -v p="$phase" -v w="${wall[$phase]}" -v u="${user[$phase]}" -v s="${sys[$phase]}" -v l="${load[$phase]}" \
    'BEGIN { printf "%-10s %9.2f %9.2f %9.2f %9.2f %9.0f %11s\n", p, w/60, (u+s)/60, u/60, s/60, u+s, l }'
  tw=$(awk -v a="$tw" -v b="${wall[$phase]}" 'BEGIN { print a + b }')
  tu=$(awk -v a="$tu" -v b="${user[$phase]}" 'BEGIN { print a + b }')
  ts=$(awk -v a="$ts" -v b="${sys[$phase]}" 'BEGIN { print a + b }')
done
awk -v w="$tw" -v u="$tu" -v s="$ts" \
  'BEGIN { printf "%-10s %9.2f %9.2f %9.2f %9.2f %9.0f\n", "total", w/60, (u+s)/60, u/60, s/60, u+s }'
grep -E 'tests passed|tests failed' "$work/ctest.log" 2>/dev/null || true
[[ $keep -eq 1 ]] && echo "clone kept in $work/src"
exit $status
