#!/bin/sh
# survey_parallel.sh A B BLOCKS OUT [SSHLOGINS]: the survey of A..B as BLOCKS blocks of about
# equal cost run by GNU parallel on the hosts of SSHLOGINS (its --sshlogin: "host1,host2",
# "2/host" for two blocks at once there, ":" this host, the default), one block at a time on
# each host, on every core of it.  Each block's summary comes back over ssh to a temporary
# folder beside OUT; `contfrac survey --merge` makes them the summary of A..B, written to OUT
# as JSON once every block is in (a block that failed stops it all, and OUT is not written).
# CONTFRAC names the command on the hosts, contfrac on their PATH by default.
set -eu
a=$1 b=$2 blocks=$3 out=$4 logins=${5:-:}
contfrac=${CONTFRAC:-contfrac}
parts=$(mktemp -d "$out.parts.XXXXXX")
trap 'rm -rf "$parts"' EXIT
"$(dirname "$0")/blocks.sh" "$a" "$b" "$blocks" |
    parallel --will-cite --colsep ' ' --jobs 1 --sshlogin "$logins" --retries 2 \
        --halt now,fail=1 --results "$parts/{#}/" "$contfrac survey {1}..{2} --json"
"$contfrac" survey --merge "$parts"/*/stdout --json > "$parts/survey.json"
mv "$parts/survey.json" "$out"
