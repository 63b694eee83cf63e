#!/usr/bin/env bash
# Installs the Debian packages of the named lists (setup/NAME.txt) that are missing:
#   setup/install.sh run test
# apt-get runs only when something is missing, as root directly, otherwise through sudo.
set -euo pipefail
here=${BASH_SOURCE[0]%/*}
[[ $here == "${BASH_SOURCE[0]}" ]] && here=.

if (($# == 0)); then
    echo "usage: setup/install.sh LIST... (LIST: run, test, ci)" >&2
    exit 2
fi
packages=()
for list in "$@"; do
    file=$here/$list.txt
    if [[ ! -f $file ]]; then
        echo "setup: no package list '$list' ($file)" >&2
        exit 2
    fi
    while read -r line; do
        line=${line%%#*}
        for package in $line; do packages+=("$package"); done
    done <"$file"
done

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$package")
done
if ((${#missing[@]} == 0)); then
    echo "setup: every package of '$*' is installed"
    exit 0
fi

if [[ $(id -u) == 0 ]]; then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    echo "setup: missing ${missing[*]}; run as root or install sudo" >&2
    exit 1
fi
echo "setup: installing ${missing[*]}"
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
