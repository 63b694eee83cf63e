#!/bin/sh
# slurm_block.sh DIR, as a task of a Slurm job array: the survey of the block on line
# SLURM_ARRAY_TASK_ID - SLURM_ARRAY_TASK_MIN + 1 of DIR/blocks, on the task's CPUs (all of the
# node's when --cpus-per-task is not given), its summary written to DIR/part-I.json whole or not
# at all (a task killed and run again leaves no part).
set -eu
dir=$1
i=$((SLURM_ARRAY_TASK_ID - ${SLURM_ARRAY_TASK_MIN:-0}))
block=$(sed -n "$((i + 1))p" "$dir/blocks")
[ -n "$block" ] || { echo "slurm_block.sh: no block $i in $dir/blocks" >&2; exit 2; }
first=${block% *} last=${block#* }
"${CONTFRAC:-contfrac}" survey "$first..$last" --json ${SLURM_CPUS_PER_TASK:+--jobs "$SLURM_CPUS_PER_TASK"} \
    > "$dir/part-$i.json.tmp"
mv "$dir/part-$i.json.tmp" "$dir/part-$i.json"
