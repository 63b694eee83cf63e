#!/bin/sh
# blocks.sh A B COUNT: A..B cut into COUNT blocks (at most one an n) of about equal cost, one
# "FIRST LAST" line each.  The period of sqrt(n) is of the order of sqrt(n), so the cost up to
# x grows as x^(3/2): the cuts are at equal steps of it.  awk reckons the offsets from A in
# floating point, the shell adds them to A in 64-bit integers, so that the blocks cover A..B
# exactly up to 2^62 (the offsets stay exact below 2^53, far past any range that ends).
set -eu
a=$1 b=$2 count=$3
if [ "$a" -lt 2 ] || [ "$b" -lt "$a" ] || [ "$count" -lt 1 ]; then
    echo "blocks.sh: takes 2 <= A <= B and COUNT >= 1: $a $b $count" >&2
    exit 2
fi
n=$((b - a + 1))
[ "$count" -gt "$n" ] && count=$n
awk -v a="$a" -v n="$n" -v k="$count" '
# (1 + x)^p - 1, by its series where x is small: awk has no log1p.
function grown(x, p) {
    if (x < 1e-4) return p * x * (1 + (p - 1) * x / 2 * (1 + (p - 2) * x / 3))
    return exp(p * log(1 + x)) - 1
}
BEGIN {
    span = grown(n / a, 1.5)    # ((b + 1)^(3/2) - a^(3/2)) / a^(3/2)
    last = 0
    for (i = 1; i < k; i++) {
        t = int(a * grown(span * i / k, 2 / 3) + 0.5)
        if (t < last + 1) t = last + 1
        if (t > n - (k - i)) t = n - (k - i)
        printf "%.0f\n", t
        last = t
    }
}' | {
    first=$a
    while read -r offset; do
        next=$((a + offset))
        echo "$first $((next - 1))"
        first=$next
    done
    echo "$first $b"
}
