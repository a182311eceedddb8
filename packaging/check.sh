#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check.sh CASE SOURCE BUILD SCRATCH
# check.sh --list
#
# What users take away, checked from outside, the way their tools arrive: one CASE a ctest case
# packaging/CASE (packaging/CMakeLists.txt). SOURCE is the source tree, BUILD its configured
# release build, SCRATCH a directory of the checks' own. Names, versions and paths are asked of
# the architecture table.
#
# Each artefact's folder declares its checks in its checks.sh, each right above its function
# check_NAME (a dash in NAME an underscore there):
#   check NAME [--sets-up FIXTURE] [--requires FIXTURE]... [--lock LOCK]... [--every-row]
# FIXTURE is what one check leaves for others (ctest runs it first), LOCK a resource that the
# checks naming it use one at a time, and --every-row says that the check needs every row this
# machine builds, as does any check that requires a fixture set up by such a check: those are
# registered only where the suite tests every built row. --list prints each check, one a line:
#   NAME [every-row] [sets-up=FIXTURE] [requires=FIXTURE,...] [lock=LOCK,...]
set -euo pipefail
checks_dir=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
readonly checks_dir

checks=()
declare -A sets_up=() requires=() locks=() every_row=() set_up_by=()
check() { # name, then its declarations
    local name=$1 option
    shift
    checks+=("$name")
    sets_up[$name]="" requires[$name]="" locks[$name]="" every_row[$name]=""
    while (($#)); do
        option=$1
        shift
        [[ $option == --every-row || -n ${1-} ]] || declared_wrong "$name" "$option needs a name"
        case $option in
        --every-row) every_row[$name]=yes && continue ;;
        --sets-up) sets_up[$name]=$1 set_up_by[$1]=$name ;;
        --requires) requires[$name]+=${requires[$name]:+,}$1 ;;
        --lock) locks[$name]+=${locks[$name]:+,}$1 ;;
        *) declared_wrong "$name" "no such declaration $option" ;;
        esac
        shift
    done
}
declared_wrong() { # name, what is wrong
    echo "check.sh: check $1: $2" >&2
    exit 2
}
for file in "$checks_dir"/*/checks.sh; do
    # shellcheck source=/dev/null
    . "$file"
done
. "$checks_dir/check-lib.sh"

# Whether a check needs every built row, itself or through a fixture it requires.
needs_every_row() { # name
    local fixture
    [[ -z ${every_row[$1]} ]] || return 0
    for fixture in ${requires[$1]//,/ }; do
        [[ -n ${set_up_by[$fixture]-} ]] || declared_wrong "$1" "it requires $fixture, which no check sets up"
        ! needs_every_row "${set_up_by[$fixture]}" || return 0
    done
    return 1
}

list() {
    local name words
    for name in "${checks[@]}"; do
        declare -F "check_${name//-/_}" >/dev/null || declared_wrong "$name" "no function check_${name//-/_}"
        words=()
        ! needs_every_row "$name" || words+=(every-row)
        [[ -z ${sets_up[$name]} ]] || words+=("sets-up=${sets_up[$name]}")
        [[ -z ${requires[$name]} ]] || words+=("requires=${requires[$name]}")
        [[ -z ${locks[$name]} ]] || words+=("lock=${locks[$name]}")
        if ((${#words[@]})); then printf '%-16s %s\n' "$name" "${words[*]}"; else echo "$name"; fi
    done
}
is_check() { [[ " ${checks[*]} " == *" $1 "* ]]; }

if [[ $# -eq 1 && $1 == --list ]]; then
    list
    exit 0
fi
if [[ $# -ne 4 ]] || ! is_check "$1"; then
    echo "usage: check.sh CASE SOURCE BUILD SCRATCH, or check.sh --list; CASE is one of: ${checks[*]}" >&2
    exit 2
fi
readonly case=$1 source=$2 build=$3 scratch=$4
for dir in "$source" "$build"; do
    [[ -d $dir ]] || { echo "check.sh: no directory $dir" >&2; exit 2; }
done
mkdir -p "$scratch"
read_facts
"check_${case//-/_}"
