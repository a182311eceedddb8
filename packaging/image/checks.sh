# SPDX-License-Identifier: MIT
# The check of the container image (sourced by ../check.sh), through podman on containers
# storage of its own.

podman_dir() { echo "$scratch/podman"; }

# Podman on containers storage and configuration of its own (private-store.sh), and crun's
# state there too. Images are named in full, so that no short-name alias is looked up or
# recorded.
private_podman() {
    local dir variables variable
    dir=$(podman_dir)
    rm -rf "$dir"
    variables=$(sh "$source/packaging/image/private-store.sh" "$dir") || fail "no private store in $dir"
    while IFS= read -r variable; do export "${variable?}"; done <<<"$variables"
    mkdir -p "$dir/crun" "$dir/context"
    # podman 5 warns on every command of a machine whose cgroups are v1, and the run's output is
    # compared whole.
    export PODMAN_IGNORE_CGROUPSV1_WARNING=1
}
# As root, the uid of another user, which takes podman's blob cache to XDG_DATA_HOME.
podman_store() { # podman's arguments: a command that moves images
    if [[ $(id -u) == 0 ]]; then _CONTAINERS_ROOTLESS_UID=65534 podman "$@"; else podman "$@"; fi
}
# podman run, as it works on a machine like CI's: crun refuses a hybrid cgroup hierarchy (v1's
# controllers, v2's "unified" mounted beside them), so as root podman runs in a mount namespace
# of its own without that mount, and makes no cgroups; the rlimits that podman asks crun for are
# by default far above a sandbox's hard limits (and crun may not set even those), so they are
# given, small. The store's uid is not given here: conmon hands it on to podman's clean-up, which
# would then make a runtime directory for that uid in /run/user. Here podman returns only after
# its 20-second wait for conmon runs out, with the container's output and status intact.
podman_run() { # podman run's arguments
    local podman=(podman --runtime-flag "root=$(podman_dir)/crun" run --rm --cgroups=disabled --network none
        --ulimit nofile=1024:1024 --ulimit nproc=1024:1024 "$@")
    if [[ $(id -u) == 0 ]]; then
        unshare --mount --propagation private sh -c \
            'if mountpoint -q /sys/fs/cgroup/unified; then umount /sys/fs/cgroup/unified; fi; exec "$@"' \
            - "${podman[@]}"
    else
        "${podman[@]}"
    fi
}

# The image's files in the release's OCI layout.
layout() { echo "$(release_dir)/oci"; }
blob() { echo "$(layout)/blobs/sha256/${1#sha256:}"; } # digest

# The container image: its index names every row's platform, each image holds that row's stub
# at /launcher and its notices, nothing else; loaded from the archive into containers storage
# of the check's own, a Containerfile's `COPY --from=<image> /launcher` gets this machine's and
# armhf's stubs, and this machine's runs under podman with busybox as /bin/sh.
check container --requires release
check_container() {
    local archive index platforms images arch platform i=0
    archive=$(release_dir)/${facts[image_archive]}
    index=$(jq -r --arg name "$version" \
        '.manifests[] | select(.annotations["org.opencontainers.image.ref.name"] == $name) | .digest' \
        "$(layout)/index.json") || fail "$(layout)/index.json: $index"
    [[ $index == sha256:* ]] || fail "$(layout) names no index $version"
    private_podman
    cmp -s <(skopeo --tmpdir "$TMPDIR" inspect --raw "oci-archive:$archive") "$(blob "$index")" ||
        fail "${archive##*/} holds another index than $(layout)"
    # The index: an image for every platform of every row, in the table's order.
    platforms=$(jq -r '.manifests[].platform | .os + "/" + .architecture + (if .variant then "/" + .variant else "" end)' "$(blob "$index")")
    images=$(row_platforms)
    [[ $platforms == "$(cut -d' ' -f2 <<<"$images")" ]] || fail "the index lists the platforms: $platforms"
    while read -r arch platform; do
        image_holds "$(jq -r ".manifests[$i].digest" "$(blob "$index")")" "$arch" "$platform"
        i=$((i + 1))
    done <<<"$images"
    copy_from_image_gives_stubs "$archive"
    stub_runs_in_container
    say "index $index over $(wc -l <<<"$platforms") platforms; oci/ $(du -sb "$(layout)" | cut -f1) bytes, ${archive##*/} $(wc -c <"$archive") bytes"
}

# Each built row's platforms in the index, one `ARCH linux/PLATFORM` a line, in the table's order.
row_platforms() {
    local arch image
    local -A row
    for arch in $built; do
        row_into row "$arch"
        for image in ${row[images]}; do echo "$arch linux/$image"; done
    done
}

# An image: one layer, holding the row's stub at /launcher, and the licence notices and the SBOM
# that every package carries, where its archive ships them, and root's; and nothing else.
image_holds() { # manifest digest, arch, platform
    local manifest layer unpacked=$scratch/image-$2 packaged name shipped want held
    local -A row notice
    row_into row "$2"
    notices_into notice "$2"
    manifest=$(blob "$1")
    layer=$(jq -r '.layers[].digest' "$manifest")
    [[ $layer == sha256:* && $layer != *$'\n'* ]] || fail "the $2 image has the layers $layer"
    rm -rf "$unpacked"
    mkdir -p "$unpacked/image" "$unpacked/tar"
    tar -xzf "$(blob "$layer")" -C "$unpacked/image"
    tar -xzf "$(release_dir)/${row[archive]}" -C "$unpacked/tar"
    packaged=$unpacked/tar/${row[archive]%.tar.gz}
    cmp -s "$unpacked/image/launcher" "$packaged/${row[archive_stubdir]}/launcher" ||
        fail "the $2 image's /launcher is not the stub of ${row[archive]}"
    want="-rwxr-xr-x 0/0 launcher"
    for name in "${!notice[@]}"; do
        shipped=share/doc/launcher/$name
        want+=$'\n'"-rw-r--r-- 0/0 usr/$shipped"
        cmp -s "$unpacked/image/usr/$shipped" "${notice[$name]}" ||
            fail "the $2 image holds no /usr/$shipped as ${notice[$name]}"
    done
    for name in "${row[vex]}" "${row[openvex]}" "${row[linkmap]}"; do
        want+=$'\n'"-rw-r--r-- 0/0 usr/share/doc/launcher/$name"
        cmp -s "$unpacked/image/usr/share/doc/launcher/$name" "$(release_dir)/$name" ||
            fail "the $2 image holds no /usr/share/doc/launcher/$name as the release ships it"
    done
    held=$(inspect tar-entries "$(blob "$layer")" | grep -v '^d' | sort)
    [[ $held == "$(sort <<<"$want")" ]] || fail "the $3 image holds: $held"
}

# The users' route: the archive loaded into containers storage under the image's name, whose
# instance for a platform a Containerfile's COPY --from takes: this machine's stub and armhf's.
copy_from_image_gives_stubs() { # OCI archive
    local archive=$1 name=${facts[image]}:$version arch builds=("$host")
    local -A row
    [[ $host == armhf ]] || builds+=(armhf)
    for arch in "${builds[@]}"; do
        row_into row "$arch"
        podman_store pull -q --signature-policy "$(podman_dir)/policy.json" --platform "linux/${row[image]}" \
            "oci-archive:$archive" >/dev/null || fail "podman pull of linux/${row[image]} from ${archive##*/} failed"
    done
    podman_store manifest create "$name" >/dev/null
    podman_store manifest add --all "$name" "oci-archive:$archive" >/dev/null
    printf 'FROM scratch\nCOPY --from=%s /launcher /app/app\n' "$name" >"$(podman_dir)/context/Containerfile"
    for arch in "${builds[@]}"; do copy_from_image_gives "$name" "$arch"; done
}

copy_from_image_gives() { # image name, arch
    local app=localhost/launcher-app:$2 log copied container
    local -A row
    row_into row "$2"
    log=$(podman_dir)/build-$2.log copied=$(podman_dir)/app-$2
    podman_store build -q --pull=never --signature-policy "$(podman_dir)/policy.json" \
        --platform "linux/${row[image]}" -t "$app" "$(podman_dir)/context" >"$log" 2>&1 ||
        fail "podman build for linux/${row[image]}: $(tail -5 "$log")"
    container=$(podman_store create "$app" /app/app 2>/dev/null)
    podman_store cp "$container:/app/app" "$copied"
    podman_store rm "$container" >/dev/null
    cmp -s "$copied" "$scratch/image-$2/tar/${row[archive]%.tar.gz}/${row[archive_stubdir]}/launcher" ||
        fail "COPY --from=$1 for linux/${row[image]} gave another stub than ${row[archive]}'s"
    say "COPY --from=$1 /launcher, built for linux/${row[image]}: the stub of ${row[archive]}"
}

# The stub in its container, started from /: /bin/sh is busybox, the launch.sh beside the stub
# says where it runs.
stub_runs_in_container() {
    local ran
    printf 'echo "launch.sh ran in $(pwd)"\n' >"$(podman_dir)/launch.sh"
    ran=$(podman_run --workdir / -v /bin/busybox:/bin/sh:ro -v "$(podman_dir)/launch.sh:/app/launch.sh:ro" \
        "localhost/launcher-app:$host" /app/app 2>&1) || fail "podman run: $ran"
    [[ $ran == "launch.sh ran in /app" ]] || fail "podman run printed '$ran'"
    say "podman run of /app/app from /, busybox as /bin/sh: $ran"
}
