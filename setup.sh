#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs on Debian 12 or 13 what one job needs, as the table in cmake/architectures.cmake
# answers for this machine; then `cmake --workflow --preset JOB` runs it. Each package group,
# foreign architecture and deb-src entry is said in one line as it is added.
#
#   sudo ./setup.sh demo          the build packages: the launcher and its demo
#   sudo ./setup.sh test-native   and the test packages: this machine's row and its checks
#   sudo ./setup.sh test          and the release and cross packages: every row, every check
#   sudo ./setup.sh dist          the build, release and cross packages: a release directory
#
# --print says the same lines and prints each command instead of running it, as the table
# answers now (before the foreign architectures are added, apt knows none of their packages).
set -euo pipefail
cd "$(dirname "$0")"

usage="usage: sudo ./setup.sh [--print] demo|test-native|test|dist"
start=$SECONDS

fail() {
    echo "setup.sh: $*" >&2
    exit 1
}
say() { echo "setup.sh: $*"; }

print=false
if [[ ${1-} == --print ]]; then
    print=true
    shift
fi
[[ $# -eq 1 ]] || { echo "$usage" >&2; exit 2; }
job=$1
# The groups of the table's packages each job takes; "cross" brings the foreign architectures
# and the deb-src entry with it.
case $job in
demo) groups=(build) ;;
test-native) groups=(build test) ;;
test) groups=(build test release cross) ;;
dist) groups=(build release cross) ;;
*) echo "$usage" >&2; exit 2 ;;
esac

run() {
    if $print; then
        echo "+ $*"
    else
        "$@"
    fi
}

table() { cmake "-DLAUNCHER_PRINT=$1" -P cmake/architectures.cmake; }

# Debian's npm conflicts with a nodejs from elsewhere ("nodejs : Conflicts: npm"), which a
# machine set up for Node.js often has, and the checks need only an npm: one on PATH that Debian's
# npm package did not install is kept, and the package left out.
whose() { # file: the Debian package that installed it, or nothing
    local owner
    owner=$(dpkg-query -S "$(readlink -f "$1")" 2>/dev/null) || return 0
    echo "${owner%%:*}"
}

npm_of_elsewhere() { # prints that npm, or fails
    local npm
    npm=$(command -v npm) || return 1
    [[ $(whose "$npm") != npm ]] || return 1
    echo "$npm"
}

from() { # file: whence it came, in words
    local package
    package=$(whose "$1")
    if [[ -n $package ]]; then
        echo "the package $package $(dpkg-query -W -f='${Version}' "$package")"
    else
        echo "no Debian package"
    fi
}

install_group() { # group
    local packages npm
    packages=$(table "packages-$1" | tr '\n' ' ')
    if [[ $1 == test ]] && npm=$(npm_of_elsewhere); then
        say "leaving Debian's npm out: $npm is there, from $(from "$npm"), which Debian's conflicts with"
        packages=$(sed -E 's/(^| )npm( |$)/\1/' <<<"$packages")
    fi
    say "installing the $1 packages: ${packages% }"
    # shellcheck disable=SC2086 # one word a package
    run apt-get install -y $packages
}

# What setup.sh adds to apt's sources (deb-src entry, architectures), after which apt updates.
sources_changed=false

# The deb-src entry, from which the build fetches Debian's musl source for the rows that build
# their own musl: only where apt has none, and a twin of this machine's own Debian sources.
add_deb_src() {
    local file=/etc/apt/sources.list.d/launcher-deb-src.sources had
    had=$(grep -rlsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/ ||
        true)
    if [[ -n $had ]]; then
        say "apt has a deb-src entry already, in ${had%%$'\n'*}"
        return
    fi
    say "adding $file (musl's source, for the rows built from it)"
    if $print; then
        echo "+ cmake -DLAUNCHER_PRINT=deb-src -P cmake/architectures.cmake > $file"
    else
        table deb-src >"$file"
    fi
    sources_changed=true
}

# Every row this machine's Debian builds, as a foreign architecture of dpkg's.
add_architectures() {
    local host foreign built arch there=()
    host=$(dpkg --print-architecture)
    foreign=" $(dpkg --print-foreign-architectures | tr '\n' ' ')"
    built=$(table built)
    for arch in $built; do
        [[ $arch != "$host" ]] || continue
        if [[ $foreign == *" $arch "* ]]; then
            there+=("$arch")
        else
            say "adding the architecture $arch"
            run dpkg --add-architecture "$arch"
            sources_changed=true
        fi
    done
    ((${#there[@]} == 0)) || say "the architectures ${there[*]} are there already"
}

install_cross() {
    add_deb_src
    add_architectures
    if $sources_changed; then
        run apt-get update
    fi
    install_group cross
}

command -v apt-get >/dev/null || fail "no apt-get: this is no Debian"
$print || [[ $(id -u) == 0 ]] || fail "it installs packages: run it as root (sudo ./setup.sh $job)"
say "$(. /etc/os-release && echo "$PRETTY_NAME"): what cmake --workflow --preset $job needs"
run apt-get update
# cmake reads the table, so it is the one package named here.
if ! command -v cmake >/dev/null; then
    $print && fail "--print asks the table with cmake, which is not installed: run it without"
    say "installing cmake, which reads the table"
    run apt-get install -y cmake
fi
for group in "${groups[@]}"; do
    if [[ $group == cross ]]; then
        install_cross
    else
        install_group "$group"
    fi
done
$print || say "in place after $((SECONDS - start)) s: now cmake --workflow --preset $job"
