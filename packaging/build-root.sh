#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes and enters a Debian build root, so that CI and a release maintainer build and test on a
# newer Debian than the machine runs. Entering pivots into the root rather than chrooting, since
# the kernel refuses new user namespaces to a chrooted process and the tests need them.
#
#   build-root.sh make DIR [SUITE]
#   build-root.sh run DIR [--bind HOSTPATH]... -- COMMAND...
set -euo pipefail

usage="usage: build-root.sh make DIR [SUITE] | run DIR [--bind HOSTPATH]... -- COMMAND..."
self=$(readlink -f "${BASH_SOURCE[0]}")
# Only a root whose make ran to the end has it, so an interrupted make starts over.
marker=.build-root-done
# Every command in the root also runs as root, in a PATH of the root's own.
path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

fail() {
    echo "build-root.sh: $*" >&2
    exit 1
}

[[ $(id -u) == 0 ]] || fail "must run as root (it bootstraps and mounts)"

# --- make ------------------------------------------------------------------------------------

# The host's apt entries as "URI SUITE COMPONENT...", from both source formats.
host_entries() {
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -f $file ]] && deb822_entries "$file"
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f $file ]] && one_line_entries "$file"
    done
    return 0
}

deb822_entries() {
    awk '
        function flush(    u, s, nu, ns, us, ss) {
            if (f["types"] ~ /(^|[ \t])deb([ \t]|$)/ && f["enabled"] !~ /no/) {
                nu = split(f["uris"], us)
                ns = split(f["suites"], ss)
                for (u = 1; u <= nu; u++)
                    for (s = 1; s <= ns; s++)
                        print us[u], ss[s], f["components"]
            }
            delete f
            key = ""
        }
        /^#/ { next }
        /^[ \t]*$/ { flush(); next }
        /^[ \t]/ { if (key != "") f[key] = f[key] " " $0; next }
        { key = tolower(substr($0, 1, index($0, ":") - 1)); f[key] = substr($0, index($0, ":") + 1) }
        END { flush() }
    ' "$1"
}

one_line_entries() {
    sed -E -n 's/#.*//; s/\[[^]]*\]//; s/^[[:space:]]*deb[[:space:]]+//p' "$1" |
        awk 'NF >= 3 { print }'
}

# The host's entries for its own release, moved to SUITE: "bookworm-updates" becomes
# "trixie-updates", so the root gets the same mirrors and the same kinds of suite.
mirror_lines() {
    local suite=$1 codename uri host_suite components
    codename=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release 2>/dev/null | tr -d '"')
    [[ -n $codename ]] || return 0
    host_entries | while read -r uri host_suite components; do
        [[ $uri == *://* ]] || continue
        if [[ $host_suite == "$codename" || $host_suite == "$codename"-* ]]; then
            echo "deb $uri $suite${host_suite#"$codename"} $components"
        fi
    done | awk '!seen[$0]++'
}

# The host's own certificates, the local ones too, which update-ca-certificates keeps should
# ca-certificates be installed in the root later: where the network goes through a proxy that
# signs its own certificates, https works in the root as it does on the host.
copy_certificates() {
    local root=$1
    if [[ -f /etc/ssl/certs/ca-certificates.crt ]]; then
        mkdir -p "$root/etc/ssl/certs"
        cp /etc/ssl/certs/ca-certificates.crt "$root/etc/ssl/certs/"
    fi
    if compgen -G '/usr/local/share/ca-certificates/*' >/dev/null; then
        mkdir -p "$root/usr/local/share/ca-certificates"
        cp -r /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
    fi
}

make_root() {
    local dir=${1%/} suite=$2 new mirrors
    if [[ -f $dir/$marker ]]; then
        [[ $(<"$dir/$marker") == "$suite" ]] || fail "$dir already holds a $(<"$dir/$marker") root"
        return 0
    fi
    if [[ -e $dir ]] && ! rmdir "$dir" 2>/dev/null; then
        fail "$dir exists and is not a finished build root: remove it first"
    fi
    new=${dir%/}.new
    rm -rf --one-file-system "$new"
    mapfile -t mirrors < <(mirror_lines "$suite")
    if ((${#mirrors[@]})); then
        printf 'build-root.sh: %s\n' "${mirrors[@]}" >&2
    else
        echo "build-root.sh: no apt entry for this host's release; mmdebstrap picks the mirror" >&2
    fi
    # mount: its umount detaches the host's root when entering, and the apt variant lacks it.
    mmdebstrap --variant=apt --include=mount "$suite" "$new" "${mirrors[@]}"
    copy_certificates "$new"
    echo "$suite" >"$new/$marker"
    mv "$new" "$dir"
}

# --- run -------------------------------------------------------------------------------------

# What the command sees of the caller's environment: nothing but these.
environment() {
    local name
    echo "HOME=/root"
    echo "PATH=$path"
    for name in TERM CI SOURCE_DATE_EPOCH GNUPGHOME "${!LAUNCHER_@}"; do
        [[ -v $name ]] && echo "$name=${!name}"
    done
    return 0
}

# A maintainer's key and agent, so that signing in the root uses them. Run in a process
# substitution, whose failure nobody sees: run_root checks GNUPGHOME first.
gnupg_binds() {
    [[ -n ${GNUPGHOME:-} ]] || return 0
    readlink -f "$GNUPGHOME"
    command -v gpgconf >/dev/null || return 0
    local sockets
    sockets=$(gpgconf --list-dirs socketdir 2>/dev/null) || return 0
    [[ -d $sockets ]] && readlink -f "$sockets"
    return 0
}

run_root() {
    local dir=$1 binds=() bind cwd=/
    shift
    while [[ ${1:-} == --bind ]]; do
        [[ -n ${2:-} && -e $2 ]] || fail "--bind ${2:-}: no such file or directory"
        binds+=("$(readlink -f "$2")")
        shift 2
    done
    [[ ${1:-} == -- && $# -ge 2 ]] || fail "$usage"
    shift
    [[ -x $dir/usr/bin/env ]] || fail "$dir is not a build root (no /usr/bin/env in it)"
    [[ -x $dir/usr/bin/umount ]] || fail "$dir has no umount: install the mount package in it"
    [[ -z ${GNUPGHOME:-} || -d $GNUPGHOME ]] ||
        fail "GNUPGHOME=$GNUPGHOME is not a directory:" \
            "set it to the one that holds your key, or unset it"
    mapfile -t -O ${#binds[@]} binds < <(gnupg_binds)
    for bind in "${binds[@]}"; do
        [[ $(pwd -P)/ == "$bind"/* ]] && cwd=$(pwd -P)
    done
    exec unshare --mount --propagation private -- "$BASH" "$self" enter "$(readlink -f "$dir")" \
        "$cwd" "${binds[@]}" -- "$@"
}

# A mount point in the root for HOSTPATH, refusing one that a symbolic link in the root would
# put outside it. What it creates takes the owner and mode of the host's: gpg trusts its socket
# directory only under a /run/user/UID that is its user's alone.
mount_point() {
    local root=$1 host_path=$2 names name part=""
    [[ $(readlink -m "$root$host_path")/ == "$root"/* ]] || fail "$host_path leads out of the root"
    IFS=/ read -ra names <<<"${host_path#/}"
    for name in "${names[@]}"; do
        part+=/$name
        [[ -e $root$part ]] && continue
        if [[ -d $part ]]; then mkdir "$root$part"; else touch "$root$part"; fi
        chown --reference="$part" "$root$part"
        chmod --reference="$part" "$root$part"
    done
}

# Runs in the new mount namespace: none of these mounts reach the host.
enter() {
    local root=$1 cwd=$2 variables
    shift 2
    mount --bind "$root" "$root"
    mount -t proc -o nosuid,nodev,noexec proc "$root/proc"
    mount -t sysfs -o nosuid,nodev,noexec sysfs "$root/sys"
    # podman finds its controllers there.
    mount --rbind /sys/fs/cgroup "$root/sys/fs/cgroup"
    # The host's /dev with its pts and shm; a devtmpfs would be the host's own anyway.
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/tmp"
    # A fresh /run, as after a boot: no stale locks from an earlier run.
    mount -t tmpfs -o mode=755,nosuid,nodev tmpfs "$root/run"
    while [[ $1 != -- ]]; do
        mount_point "$root" "$1"
        mount --rbind "$1" "$root$1"
        shift
    done
    shift
    mapfile -t variables < <(environment)
    cd "$root"
    pivot_root . .
    umount -l .
    cd "$cwd"
    exec /usr/bin/env -i "${variables[@]}" "$@"
}

case ${1:-} in
make)
    (($# == 2 || $# == 3)) || fail "$usage"
    [[ -n $2 ]] || fail "$usage"
    make_root "$2" "${3:-trixie}"
    ;;
run)
    (($# >= 2)) || fail "$usage"
    run_root "${@:2}"
    ;;
enter)
    enter "${@:2}"
    ;;
*)
    fail "$usage"
    ;;
esac
