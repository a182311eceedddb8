#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check.sh FOLDER/NAME SOURCE BUILD SCRATCH
# check.sh --list
#
# What users take away, checked from outside, the way their tools arrive: the check NAME that
# packaging/FOLDER/checks.sh declares, the ctest case packaging/FOLDER/NAME
# (packaging/check-cases.cmake). SOURCE is the source tree, BUILD its configured release build,
# SCRATCH a directory of the checks' own. Names, versions and paths are asked of the
# architecture table.
#
# Each artefact's folder declares its checks in its checks.sh, each right above its function
# check_NAME (a dash in NAME an underscore there; NAME is unique across the folders):
#   check NAME [--sets-up FIXTURE] [--requires FIXTURE]... [--lock LOCK]... [--every-row]
# FIXTURE is what one check leaves for others (ctest runs it first), LOCK a resource that the
# checks naming it use one at a time, and --every-row says that the check needs every row this
# machine builds, as does any check that requires a fixture set up by such a check: those are
# registered only where the suite tests every built row. --list prints each check, one a line:
#   FOLDER/NAME [every-row] [sets-up=FIXTURE] [requires=FIXTURE,...] [lock=LOCK,...]
set -euo pipefail
checks_dir=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
readonly checks_dir

# Each check is known as FOLDER/NAME, FOLDER being the folder whose checks.sh declares it (set
# below as each is sourced). Its function check_NAME is one for the whole run, so a NAME is too.
checks=()
declare -A sets_up=() requires=() locks=() every_row=() set_up_by=() declared_in=()
check() { # name, then its declarations
    local name=$folder/$1 option
    shift
    [[ -z ${declared_in[${name##*/}]-} ]] ||
        declared_wrong "$name" "${declared_in[${name##*/}]}/checks.sh declares a check ${name##*/} too: rename one"
    declared_in[${name##*/}]=$folder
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
    folder=$(basename "$(dirname "$file")")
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

# The function that runs a check.
function_of() { # folder/name
    local name=${1##*/}
    echo "check_${name//-/_}"
}

list() {
    local name words
    for name in "${checks[@]}"; do
        declare -F "$(function_of "$name")" >/dev/null || declared_wrong "$name" "no function $(function_of "$name")"
        words=()
        ! needs_every_row "$name" || words+=(every-row)
        [[ -z ${sets_up[$name]} ]] || words+=("sets-up=${sets_up[$name]}")
        [[ -z ${requires[$name]} ]] || words+=("requires=${requires[$name]}")
        [[ -z ${locks[$name]} ]] || words+=("lock=${locks[$name]}")
        if ((${#words[@]})); then printf '%-30s %s\n' "$name" "${words[*]}"; else echo "$name"; fi
    done
}
is_check() { [[ " ${checks[*]} " == *" $1 "* ]]; }

if [[ $# -eq 1 && $1 == --list ]]; then
    list
    exit 0
fi
if [[ $# -ne 4 ]] || ! is_check "$1"; then
    echo "usage: check.sh FOLDER/NAME SOURCE BUILD SCRATCH, or check.sh --list; FOLDER/NAME is one of: ${checks[*]}" >&2
    exit 2
fi
readonly case=$1 source=$2 build=$3 scratch=$4
for dir in "$source" "$build"; do
    [[ -d $dir ]] || { echo "check.sh: no directory $dir" >&2; exit 2; }
done
mkdir -p "$scratch"
read_facts
"$(function_of "$case")"
