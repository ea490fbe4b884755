#!/bin/sh
# Times netlistsvg, installed from npm into a temporary folder, against our
# reader and layout on the same generated 1,000-cell netlist.
#
#   bench/rtl/netlistsvg.sh [path to rtl_bench] [cells]
#
# rtl_bench comes from a build configured with -DQUARNEL_BENCHMARKS=ON.
set -eu

bench=${1:-build-bench/bench/rtl/rtl_bench}
cells=${2:-1000}
version=1.0.2

[ -x "$bench" ] || { echo "no benchmark program at $bench" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/quarnel-netlistsvg-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# A pinned version; npm checks the package's integrity hash from the registry.
npm install --prefix "$work" --no-audit --no-fund --ignore-scripts --silent "netlistsvg@$version" >/dev/null

netlist="$work/netlist-$cells.json"
"$bench" --write-netlist "$cells" "$netlist"

now() { date +%s.%N; }
start=$(now)
status=0
node "$work/node_modules/netlistsvg/bin/netlistsvg.js" "$netlist" -o "$work/out.svg" >"$work/netlistsvg.log" 2>&1 || status=$?
end=$(now)
theirs=$(echo "$end - $start" | bc -l)
if [ "$status" -ne 0 ]; then
  echo "netlistsvg $version failed after $theirs s (exit $status):" >&2
  tail -5 "$work/netlistsvg.log" >&2
fi

start=$(now)
"$bench" --time-file "$netlist"
end=$(now)
ours=$(echo "$end - $start" | bc -l)

printf 'netlistsvg %s: %d cells laid out and drawn in %.3f s\n' "$version" "$cells" "$theirs"
printf 'quarnel (whole process): %.3f s, %.0f times faster\n' "$ours" "$(echo "$theirs / $ours" | bc -l)"
