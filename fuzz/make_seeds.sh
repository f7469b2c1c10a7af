#!/usr/bin/env bash
# Builds seed corpora for the fuzz targets in a scratch directory (never in
# the repository): whole jobs for parse_road, IF conditions for condition,
# DD and EXEC operand texts for operands, all taken from tests/data/ and, when
# present, the shared corpus next to the repository.
# Usage: fuzz/make_seeds.sh [OUTDIR]   (default /tmp/tarnwick-fuzz-seeds)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-/tmp/tarnwick-fuzz-seeds}
sources=("$root/tests/data")
[ -d "$root/../shared/corpus" ] && sources+=("$root/../shared/corpus")
mkdir -p "$out/parse_road" "$out/condition" "$out/operands"

n=0
while IFS= read -r -d '' file; do
    n=$((n + 1))
    cp "$file" "$out/parse_road/$n-$(basename "$file")"
done < <(find "${sources[@]}" -type f ! -name '*.md' -print0)

# One seed per line: the condition of an IF statement, the operands of a DD or EXEC statement.
grep -rhaE '^//[^*][^ ]* +IF ' "${sources[@]}" | cut -c1-72 |
    sed -E 's/^\/\/[^ ]* +IF +//; s/ +THEN.*$//' | sort -u | split -a 4 -l 1 - "$out/condition/c"
grep -rhaE '^//[^*][^ ]* +(DD|EXEC) ' "${sources[@]}" | cut -c1-72 |
    sed -E 's/^\/\/[^ ]* +(DD|EXEC) +//; s/ +$//' | sort -u | split -a 4 -l 1 - "$out/operands/o"
echo "seeds in $out: $(ls "$out/parse_road" | wc -l) jobs, $(ls "$out/condition" | wc -l) conditions, $(ls "$out/operands" | wc -l) operand texts"
