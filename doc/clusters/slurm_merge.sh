#!/bin/sh
# slurm_merge.sh DIR, the last step: the summaries of every block of DIR/blocks merged into
# DIR/survey.json, and the readable summary in the job's output.  A part missing is an error,
# never a summary with a gap.
set -eu
dir=$1
count=$(wc -l < "$dir/blocks")
set --
i=0
while [ "$i" -lt "$count" ]; do
    [ -f "$dir/part-$i.json" ] || { echo "slurm_merge.sh: $dir/part-$i.json is missing" >&2; exit 2; }
    set -- "$@" "$dir/part-$i.json"
    i=$((i + 1))
done
contfrac=${CONTFRAC:-contfrac}
"$contfrac" survey --merge "$@" --json > "$dir/survey.json.tmp"
mv "$dir/survey.json.tmp" "$dir/survey.json"
"$contfrac" survey --merge "$dir/survey.json"
