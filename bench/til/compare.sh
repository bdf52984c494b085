#!/bin/bash
# Times the TIL benchmark programs (til_bench) and their Lua 5.4 equivalents on this
# machine and prints them side by side with the ratio TIL / Lua.
#
#   bench/til/compare.sh [RUNS]        best of RUNS (default 3) for every program
#
# TIL_BENCH names the runner (default: build/dev/bench/til_bench); Lua 5.4 is the Debian
# package lua5.4. Both sides measure processor time inside the process: fib, loop,
# collatz, strbuild and qsort from loading the source to the end, callback only the loop
# over the 100000 lines, compile the 100 compilations of a 64 KB source. The hook row
# (til_callback_bench) runs callback.til through a whole connection's callback hook.
set -u
here=$(cd "$(dirname "$0")" && pwd)
til=${TIL_BENCH:-$here/../../build/dev/bench/til_bench}
runs=${1:-3}
command -v lua5.4 >/dev/null || { echo "lua5.4 is not installed (Debian package lua5.4)" >&2; exit 1; }
[ -x "$til" ] || { echo "no runner at $til (build the target til_bench)" >&2; exit 1; }
cd "$here"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Lua runs a file under a timer of its own processor time.
lua_timed() {
  lua5.4 -e "local t = os.clock(); dofile('$1'); io.stderr:write(string.format('seconds: %.4f\\n', os.clock() - t))"
}

# Best of the seconds a command writes to stderr as "... seconds: S".
best_reported() {
  local best="" t
  for _ in $(seq "$runs"); do
    "$@" >"$tmp/out" 2>"$tmp/err" || { echo "failed: $*" >&2; cat "$tmp/err" >&2; exit 1; }
    t=$(sed -n 's/.*seconds: //p' "$tmp/err" | tail -1)
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

printf "%-10s %10s %10s %8s  %s\n" program til_s lua_s til/lua output
ratios=()
row() {
  local name=$1 t=$2 l=$3 out=$4
  local r
  r=$(awk -v a="$t" -v b="$l" 'BEGIN { printf "%.2f", a / b }')
  printf "%-10s %10s %10s %8s  %s\n" "$name" "$t" "$l" "$r" "$out"
  ratios+=("$r")
}

for p in fib loop collatz strbuild qsort; do
  t=$(best_reported "$til" run "$p.til"); out=$(head -1 "$tmp/out")
  l=$(best_reported lua_timed "$p.lua"); lout=$(head -1 "$tmp/out")
  [ "$out" = "$lout" ] || echo "outputs differ for $p: '$out' and '$lout'" >&2
  row "$p" "$t" "$l" "$out"
done
t=$(best_reported "$til" callback callback.til); out=$(head -1 "$tmp/out")
l=$(best_reported lua5.4 callback.lua); lout=$(head -1 "$tmp/out")
[ "$out" = "$lout" ] || echo "outputs differ for callback: '$out' and '$lout'" >&2
row callback "$t" "$l" "$out"
# The same program as a connection's callback: the lines arrive on the session's
# transport and go through its callback hook (the session's own handling subtracted).
hook=${TIL_CALLBACK_BENCH:-$here/../../build/dev/bench/til_callback_bench}
if [ -x "$hook" ]; then
  h=$(best_reported "$hook" callback.til); hout=$(head -1 "$tmp/out")
  [ "$hout" = "$(echo "$lout" | cut -d' ' -f1-4)" ] || echo "outputs differ for the hook: '$hout' and '$lout'" >&2
  printf "%-10s %10s %10s %8s  %s\n" hook "$h" "$l" "$(awk -v a="$h" -v b="$l" 'BEGIN { printf "%.2f", a / b }')" \
    "$hout (not in the mean)"
fi

printf "geometric mean of til/lua over the six programs: %s\n" \
  "$(printf "%s\n" "${ratios[@]}" | awk '{ s += log($1) } END { printf "%.2f", exp(s / NR) }')"

t=$(best_reported "$til" compile 340); size=$(head -1 "$tmp/out")
l=$(best_reported lua5.4 compile.lua 340)
printf "compile x100 (%s): til %s s, lua load %s s, til/lua %s\n" "$size" "$t" "$l" \
  "$(awk -v a="$t" -v b="$l" 'BEGIN { printf "%.2f", a / b }')"
