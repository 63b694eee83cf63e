#!/usr/bin/env bash
# setup/install.sh against stand-ins for dpkg-query, apt-get, sudo and id on a PATH that holds
# nothing else: which packages it asks for, whether it updates, and how it becomes root.
# Usage: setup_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=$work/bin
mkdir "$bin"
ln -s "$(command -v env)" "$bin/env"

# dpkg-query -W -f='${Status}' P: installed when P is a line of $work/installed.
cat >"$bin/dpkg-query" <<'END'
#!/bin/bash
package=${!#}
while read -r p; do
    [[ $p == "$package" ]] && { printf 'install ok installed'; exit 0; }
done <"$FAKE_DIR/installed"
exit 1
END
cat >"$bin/apt-get" <<'END'
#!/bin/bash
echo "apt-get $* uid=$FAKE_UID frontend=${DEBIAN_FRONTEND:-}" >>"$FAKE_DIR/log"
END
cat >"$bin/id" <<'END'
#!/bin/bash
echo "$FAKE_UID"
END
cat >"$work/sudo" <<'END'
#!/bin/bash
echo "sudo" >>"$FAKE_DIR/log"
FAKE_UID=0 exec "$@"
END
chmod +x "$bin"/* "$work/sudo"

failures=0
# check NAME UID WITH_SUDO INSTALLED EXPECTED_STATUS EXPECTED_LOG LISTS...
check() {
    local name=$1 uid=$2 with_sudo=$3 installed=$4 expected_status=$5 expected_log=$6
    shift 6
    rm -f "$work/log" "$bin/sudo"
    touch "$work/log"
    tr ' ' '\n' <<<"$installed" >"$work/installed"
    [[ $with_sudo == yes ]] && ln -s "$work/sudo" "$bin/sudo"
    local status=0
    env -u DEBIAN_FRONTEND PATH="$bin" FAKE_DIR="$work" FAKE_UID="$uid" /bin/bash "$source_dir/setup/install.sh" "$@" \
        >"$work/out" 2>&1 || status=$?
    local log
    log=$(cat "$work/log")
    if [[ $status != "$expected_status" || $log != "$expected_log" ]]; then
        echo "FAIL $name: status $status (expected $expected_status), apt log:"
        echo "$log"
        echo "expected:"
        echo "$expected_log"
        echo "output:"
        cat "$work/out"
        failures=$((failures + 1))
    fi
}

lists=(run test ci)
all=()
for list in "${lists[@]}"; do
    while read -r line; do
        line=${line%%#*}
        for p in $line; do all+=("$p"); done
    done <"$source_dir/setup/$list.txt"
done

# No package is named twice, in one list or across them.
duplicates=$(printf '%s\n' "${all[@]}" | sort | uniq -d)
if [[ -n $duplicates ]]; then
    echo "FAIL named in more than one place: $duplicates"
    failures=$((failures + 1))
fi

run_packages=$(grep -v '^#' "$source_dir/setup/run.txt" | tr '\n' ' ')
run_packages=${run_packages% }
everything="${all[*]}"
but_flint=${everything/libflint-dev /}
but_flint=${but_flint/libcli11-dev /}

check "all installed: no apt-get at all" 1000 no "$everything" 0 "" run test ci
check "root, two missing: update, then exactly those" 0 no "$but_flint" 0 \
"apt-get update uid=0 frontend=
apt-get install -y libflint-dev libcli11-dev uid=0 frontend=noninteractive" run test ci
check "a user with sudo: through sudo" 1000 yes "$but_flint" 0 \
"sudo
apt-get update uid=0 frontend=
sudo
apt-get install -y libflint-dev libcli11-dev uid=0 frontend=noninteractive" run
check "a user without sudo: refused, nothing run" 1000 no "$but_flint" 1 "" run
check "a bare machine: the run list entire" 0 no "" 0 \
"apt-get update uid=0 frontend=
apt-get install -y $run_packages uid=0 frontend=noninteractive" run
check "only the lists named are read" 0 no "$run_packages" 0 "" run
check "an unknown list" 0 no "" 2 "" run tests
check "no list" 0 no "" 2 ""

if ((failures > 0)); then
    echo "$failures failed"
    exit 1
fi
echo "setup/install.sh: every case as expected"
