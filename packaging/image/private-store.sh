#!/bin/sh
# SPDX-License-Identifier: MIT
# private-store.sh DIR
#
# Containers storage and configuration of our own in DIR, so that buildah and podman read and
# write nothing of the machine's (/var/lib/containers, /etc/containers, /run/libpod,
# /var/cache/containers, /var/tmp, the lock segment in /dev/shm) nor of the user's: a vfs store
# in DIR/store, no registries, any image accepted (the release's images come from scratch, and
# the checks load the release's own). Prints the environment that points them at it, one
# NAME=VALUE a line. The blob cache that pulls and builds keep has no setting of its own: root's
# is /var/lib/containers/cache, anyone else's in XDG_DATA_HOME, so a caller that is root also
# gives them the uid of another user (_CONTAINERS_ROOTLESS_UID, as `buildah unshare` sets it) on
# each command that moves images.
set -eu
[ $# -eq 1 ] && [ -n "$1" ] || { echo "usage: private-store.sh DIR" >&2; exit 2; }
dir=$1
# The path as a TOML string holds it: a quote or a backslash escaped.
toml=$(printf '%s\n' "$dir" | sed 's/[\\"]/\\&/g')
mkdir -p "$dir/tmp" "$dir/runtime" "$dir/data" "$dir/config" "$dir/cache"
chmod 700 "$dir/runtime"
# podman 5 takes the rootless store path under the uid given, the graphroot without it: both
# name the one store.
cat >"$dir/storage.conf" <<CONF
[storage]
driver = "vfs"
graphroot = "$toml/store"
runroot = "$toml/run"
rootless_storage_path = "$toml/store"
CONF
cat >"$dir/containers.conf" <<CONF
[engine]
cgroup_manager = "cgroupfs"
events_logger = "file"
image_copy_tmp_dir = "$toml/tmp"
lock_type = "file"
tmp_dir = "$toml/libpod"
volume_path = "$toml/volumes"
[network]
network_config_dir = "$toml/networks"
CONF
: >"$dir/registries.conf"
echo '{"default": [{"type": "insecureAcceptAnything"}]}' >"$dir/policy.json"
cat <<ENV
CONTAINERS_STORAGE_CONF=$dir/storage.conf
CONTAINERS_CONF=$dir/containers.conf
CONTAINERS_REGISTRIES_CONF=$dir/registries.conf
TMPDIR=$dir/tmp
XDG_RUNTIME_DIR=$dir/runtime
XDG_DATA_HOME=$dir/data
XDG_CONFIG_HOME=$dir/config
XDG_CACHE_HOME=$dir/cache
ENV
