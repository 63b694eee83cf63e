#!/bin/sh
# survey_slurm.sh A B TASKS DIR [SBATCH OPTIONS...]: the survey of A..B as a Slurm job array of
# TASKS tasks, each the survey of one block of about equal cost, its summary written to
# DIR/part-I.json, and a last job, started once every task has ended well, that merges them
# into DIR/survey.json.  The options go to both sbatch (--partition=..., --cpus-per-task=...).
# DIR must be seen by every node; it is made here, with the blocks in DIR/blocks.  Prints the
# two job ids.  CONTFRAC names the command on the nodes, contfrac on their PATH by default.
set -eu
a=$1 b=$2 tasks=$3 dir=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
"$here/blocks.sh" "$a" "$b" "$tasks" > "$dir/blocks"
count=$(wc -l < "$dir/blocks")
export CONTFRAC="${CONTFRAC:-contfrac}"
array=$(sbatch --parsable --export=ALL --array="0-$((count - 1))" --job-name=survey \
    --output="$dir/part-%a.log" "$@" "$here/slurm_block.sh" "$dir")
merge=$(sbatch --parsable --export=ALL --dependency="afterok:$array" --job-name=survey-merge \
    --output="$dir/merge.log" "$@" "$here/slurm_merge.sh" "$dir")
echo "$array $merge"
