#!/usr/bin/env bash
# Builds seed corpora for the fuzz targets in a scratch directory (never in
# the repository): whole jobs (in pieces of at most 8 KB) for parse_road, IF
# conditions for condition, DD and EXEC operand texts for operands, in-stream
# data blocks for profiles, all taken from tests/data/ and, when present, the
# shared corpus next to the repository.
# Usage: fuzz/make_seeds.sh [OUTDIR]   (default /tmp/tarnwick-fuzz-seeds)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-/tmp/tarnwick-fuzz-seeds}
sources=("$root/tests/data")
[ -d "$root/../shared/corpus" ] && sources+=("$root/../shared/corpus")
mkdir -p "$out/parse_road" "$out/condition" "$out/operands" "$out/profiles"

# Whole jobs; a job over 8 KB (the -max_len of the parse_road runs) is cut
# into pieces of whole records.
n=0
while IFS= read -r -d '' file; do
    n=$((n + 1))
    if [ "$(stat -c %s "$file")" -le 8192 ]; then
        cp "$file" "$out/parse_road/$n-$(basename "$file")"
    else
        split -C 8000 -a 3 "$file" "$out/parse_road/$n-$(basename "$file")-part"
    fi
done < <(find "${sources[@]}" -type f ! -name '*.md' -print0)

# One seed per line: the condition of an IF statement, the operands of a DD or EXEC statement.
grep -rhaE '^//[^*][^ ]* +IF ' "${sources[@]}" | cut -c1-72 |
    sed -E 's/^\/\/[^ ]* +IF +//; s/ +THEN.*$//' | sort -u | split -a 4 -l 1 - "$out/condition/c"
grep -rhaE '^//[^*][^ ]* +(DD|EXEC) ' "${sources[@]}" | cut -c1-72 |
    sed -E 's/^\/\/[^ ]* +(DD|EXEC) +//; s/ +$//' | sort -u | split -a 4 -l 1 - "$out/operands/o"
# One seed per in-stream data block (the records after a "DD *" or "DD DATA"
# up to "/*" or the next statement), behind a first line that names the
# program of the step that holds it (empty for a procedure call).
find "${sources[@]}" -type f ! -name '*.md' -print0 | xargs -0 cat |
    awk -v dir="$out/profiles" '
        /^\/\/[^*][^ ]* +EXEC / {
            program = ""
            if (match($0, /PGM=[A-Za-z0-9#$@]+/)) program = substr($0, RSTART + 4, RLENGTH - 4)
        }
        /^\/\/[^*].* DD +(\*|DATA)/ { n++; inblock = 1; print program > (dir "/s" n); next }
        inblock && (/^\/\*/ || /^\/\//) { inblock = 0 }
        inblock { print > (dir "/s" n) }'
echo "seeds in $out: $(ls "$out/parse_road" | wc -l) jobs, $(ls "$out/condition" | wc -l) conditions, $(ls "$out/operands" | wc -l) operand texts, $(ls "$out/profiles" | wc -l) control texts"
