#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# packaging.sh CASE SOURCE BUILD SCRATCH
# packaging.sh --list
#
# What users take away, checked from outside, the way their tools arrive, one CASE a ctest case
# (label packaging). SOURCE is the source tree, BUILD its configured release build, SCRATCH a
# directory of this script's own. Names, versions and paths are asked of the architecture table.
# Cases marked "release" read the release that the make case builds from every row; the others
# need this machine's build alone.
#   make            the fixture: the signed release (with a throwaway key) and a glibc build,
#                   from two copies of the source, the second under a path with spaces, umask
#                   077, another time zone and locale, and one CPU
#   reproducible    both copies gave the same release directory (signatures, repositories and
#                   image included) and executables, byte for byte
#   signatures      gpgv and sqv accept SHA256SUMS.asc with the shipped key, and refuse it for a
#                   changed SHA256SUMS and for another key; without a key the signed preset
#                   refuses, and a release says in one line that it is unsigned
#   rpm-signed      every .rpm says "signatures OK" to rpmkeys with the key; at Fedora's
#                   _pkgverify_level all, rpm installs the signed one, not an unsigned or changed one
#   dnf             dnf installs launcher from rpm/ with gpgcheck and repo_gpgcheck, natively and
#                   for aarch64, with the key the user placed where launcher.repo names it, and
#                   refuses another key there, a changed or unsigned repomd.xml and a changed .rpm
#   apt             apt in a Debian minbase chroot installs launcher, launcher:armhf and
#                   launcher:arm64 through launcher.sources, and the stub runs; it refuses a
#                   changed InRelease, one signed by another key, and a changed .deb
#   musl-source     the rows whose musl is built from Debian's source link that musl, at this
#                   machine's musl-dev version, and ship its notice; a row built for an older ARM
#                   links nothing built for a newer one; a foreign row whose musl Debian ships,
#                   built so too, runs on its oldest CPU, and is set beside the stub linked
#                   against musl-dev
#   lintian         no tag from lintian for any .deb but those overridden, each with its reason
#   rpm             every .rpm passes rpmlint, provides exactly what it says and requires nothing,
#                   holds its row's stub mode 0755 in rpm's libdir, and the native one runs
#   rpm-multilib    x86_64 + i686, then aarch64 + armv7hl, install into one rpm root side by side,
#                   each with its own stub behind its own .pc and CMake package; erasing one
#                   leaves the other whole, erasing both leaves nothing of ours
#   coinstall       every .deb unpacks into one root; no two write different bytes to one path
#   find-package    in such roots, projects with and without a compiler, native and cross-built
#                   for armhf, find their own stub or fail saying what to set; examples/bundle,
#                   as it stands, bundles from them natively and for armhf
#   install         `cmake --install` puts exactly its install_manifest.txt in place, as every
#                   archive holds it, and pkg-config names the installed stub
#   sbom            every row's bill of materials passes the strict JSON schema that the
#                   CycloneDX library ships (its npm package, pinned in packaging/sbom/schema.py, read by
#                   python3-jsonschema), is dated by the commit, is the same in its .deb, .rpm
#                   (%license) and archive, gives the sha256 of the
#                   stub each holds, and names musl and, where the stub holds code of it, GCC's
#                   runtime, at the versions dpkg has
#   archive-spaces  an archive unpacked under a path with spaces: the README's pkg-config
#                   recipes name a file that is not there (pkgconf escapes the space), and the
#                   forms the README gives for such paths work
#   bare            with nothing but the toolchain the demo builds; the tests name what is missing
#   bundle-installed, bundle-source   examples/bundle against the installed package, and from
#                   the source tree (with no -Werror and no unprefixed cache entry of ours)
#   bundle-meson    examples/bundle-meson against the installed package, found by pkg-config
#   bundle-cross    examples/bundle from the source tree, cross-built for armhf by a toolchain
#                   file of its own: the launcher it bundles is armhf's
#   glibc-refuses   a glibc build makes no packages, and says why
#   presets         the aarch64 presets still build, package and test, and give the same bytes
#   container       the container image: its index names every row's platform, each image holds
#                   that row's stub at /launcher and its notices, nothing else; loaded from the
#                   archive into containers storage of the case's own, a Containerfile's
#                   `COPY --from=<image> /launcher` gets this machine's and armhf's stubs, and
#                   this machine's runs under podman with busybox as /bin/sh
#   interrupted     a release killed at several points leaves the last one whole (or none), a
#                   rerun succeeds without cleaning, and a second release from the same build tree
#                   stops at once
#   licence         every source, script and build file carries its SPDX line
#   settings        a configure step refuses, naming it, each setting the packages would carry
#                   cut, split or unsafe, and a LAUNCHER_ARCH that is no row of the table
#   readme          the README's install lines are the table's, its sizes those of the built
#                   stubs, and every file it links to ships beside it
set -euo pipefail

release="make reproducible signatures rpm-signed dnf apt lintian rpm rpm-multilib coinstall \
find-package install sbom container musl-source archive-spaces bundle-cross glibc-refuses presets \
interrupted"
native="bare bundle-installed bundle-source bundle-meson licence readme settings"
if [[ $# -eq 1 && $1 == --list ]]; then
    for case in $release; do echo "$case release"; done
    for case in $native; do echo "$case native"; done
    exit 0
fi
if [[ $# -ne 4 || " $release $native " != *" $1 "* ]]; then
    echo "usage: packaging.sh CASE SOURCE BUILD SCRATCH; CASE is one of: $release $native" >&2
    exit 2
fi
case=$1 source=$2 build=$3 scratch=$4
for dir in "$source" "$build"; do
    [[ -d $dir ]] || { echo "packaging.sh: no directory $dir" >&2; exit 2; }
done
mkdir -p "$scratch"

fail() {
    echo "packaging.sh $case: $*" >&2
    exit 1
}

# The architecture table's answers.
table() { cmake "$@" -P "$source/cmake/architectures.cmake"; }
declare -A row facts
row_into() { # array, arch: fills the associative array with the row's key=value lines
    local -n into=$1
    local key value
    into=()
    while IFS='=' read -r key value; do into[$key]=$value; done \
        < <(table -DLAUNCHER_PRINT=row -DLAUNCHER_ARCH="$2")
}
read_row() { row_into row "$1"; } # arch
# facts[key]: the release's own names (keyring, image_archive, suite, url, image, and debian, the release it is made on)
while IFS='=' read -r key value; do facts[$key]=$value; done < <(table -DLAUNCHER_PRINT=release)
version=$(table -DLAUNCHER_PRINT=version)
host=$(dpkg --print-architecture)
# The rows this machine's Debian builds, which the release holds.
built=$(table -DLAUNCHER_PRINT=built)

one=$scratch/one
two="$scratch/a/longer/path with spaces/two"
dist=$one/build/dist
gnupg=$scratch/gnupg
# The copies are no git checkouts: their packages take the time of the source's commit.
epoch=$(git -C "$source" log -1 --format=%ct 2>/dev/null || true)
export SOURCE_DATE_EPOCH=$epoch
keyring=${facts[keyring]}
root=$scratch/root

# A throwaway OpenPGP key in a new GNUPGHOME, made a day before the commit; and its fingerprint.
new_key() { # directory, user id[, algorithm]
    rm -rf "$1"
    mkdir -m 700 -p "$1"
    gpg --homedir "$1" --batch --quiet --faked-system-time "$((epoch - 86400))!" \
        --passphrase '' --quick-gen-key "$2" "${3:-ed25519}" sign never 2>/dev/null || fail "gpg made no key in $1"
}
key_of() { gpg --homedir "$1" --batch --with-colons --list-secret-keys 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }'; }

# rpm on a root of its own: as root, or as the root of a user namespace where we are not. Debian
# 12's rpm warns that it installs on a Debian system unless told --force-debian, which rpm 4.20
# no longer knows.
as_root=()
[[ $(id -u) == 0 ]] || as_root=(unshare -r)
on_debian=()
rpm --force-debian --version >/dev/null 2>&1 && on_debian=(--force-debian)
rpm_in() { # root, then rpm's arguments
    local into=$1
    shift
    "${as_root[@]}" rpm --root "$into" --dbpath /var/lib/rpm "$@"
}

# Unpacks an .rpm into a new directory.
unpack_rpm() { # rpm, directory
    rm -rf "$2"
    mkdir -p "$2"
    (cd "$2" && rpm2cpio "$1" | cpio -idm --quiet) || fail "cannot unpack ${1##*/}"
}

# Files are read and changed by Debian's python3, whose standard library parses what they hold.
python=/usr/bin/python3

# Changes one bit of the byte in the middle of a file, in place.
flip_middle_byte() { # file
    "$python" - "$1" <<'EOF'
import sys
with open(sys.argv[1], 'r+b') as file:
    data = bytearray(file.read())
    data[len(data) // 2] ^= 1
    file.seek(0)
    file.write(data)
EOF
}

# The ELF machine of a file, as its header gives it in the header's own byte order; the second
# argument, the row's byte order (LSB or MSB), must be the header's.
machine_of() { # file, LSB or MSB
    "$python" - "$1" "$2" <<'EOF'
import struct, sys
with open(sys.argv[1], 'rb') as file:
    header = file.read(20)
if header[:4] != b'\x7fELF' or header[5] != {'LSB': 1, 'MSB': 2}[sys.argv[2]]:
    sys.exit(f'{sys.argv[1]}: no ELF file of byte order {sys.argv[2]}')
print(struct.unpack('<H' if header[5] == 1 else '>H', header[18:20])[0])
EOF
}

# The working tree as git sees it (tracked and new files, not the ignored build/), copied.
copy_source() {
    rm -rf "$1"
    mkdir -p "$1"
    git -C "$source" ls-files -z -c -o --exclude-standard |
        (cd "$source" && tar --null --ignore-failed-read -T - -cf -) | tar -C "$1" -xf -
}

# Unpacks the .debs of the given architectures into one root.
unpack_debs() { # root, arch...
    local into=$1 arch
    shift
    rm -rf "$into"
    mkdir -p "$into"
    for arch; do
        read_row "$arch"
        dpkg-deb -x "$dist/${row[deb]}" "$into"
    done
}

# Configures a project with LANGUAGES $1 that finds the launcher, and prints the stub it found;
# a failed configure prints its error instead, and returns 1.
find_stub() { # languages, build directory, then configure arguments
    local languages=$1 dir=$2 project=$scratch/consumer-$1
    shift 2
    mkdir -p "$project"
    cat >"$project/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(consumer LANGUAGES $languages)
find_package(launcher 1.0 REQUIRED)
file(GENERATE OUTPUT stub.txt CONTENT "\$<TARGET_FILE:launcher::launcher>")
EOF
    rm -rf "$dir"
    if ! cmake -S "$project" -B "$dir" "$@" >"$dir.log" 2>&1; then
        tr -s ' \n' ' ' <"$dir.log"
        return 1
    fi
    cat "$dir/stub.txt"
}

# A toolchain file for armhf that finds packages in a root only; with a compiler or without.
armhf_toolchain() { # file, root, with-compiler or no-compiler
    local -A armhf
    row_into armhf armhf
    {
        echo 'set(CMAKE_SYSTEM_NAME Linux)'
        echo "set(CMAKE_SYSTEM_PROCESSOR ${armhf[cpu]})"
        if [[ $3 == with-compiler ]]; then
            echo "set(CMAKE_C_COMPILER ${armhf[gnu]}-gcc)"
            echo "set(CMAKE_CXX_COMPILER ${armhf[gnu]}-g++)"
        fi
        echo "set(CMAKE_FIND_ROOT_PATH \"$2\")"
        echo 'set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)'
        echo 'set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)'
    } >"$1"
}

# Starts the installed app in DIR/app through a symbolic link from another directory.
start_app() { # route, directory
    local route=$1 dir=$2 printed
    mkdir -p "$dir/elsewhere" "$dir/caller"
    ln -s ../app/hello-app/hello-app "$dir/elsewhere/hello"
    printed=$(cd "$dir/caller" && ../elsewhere/hello ignored arguments)
    [[ $printed == "hello, bundled world from $dir/app/hello-app" ]] ||
        fail "the $route bundle printed '$printed'"
    echo "bundle, $route: $printed"
}

# Configures, builds and installs examples/bundle as it stands into DIR/app.
install_bundle() { # directory, then configure arguments
    local dir=$1
    shift
    rm -rf "$dir"
    cmake -S "$source/examples/bundle" -B "$dir/build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" \
        >"$dir.log" 2>&1 || fail "configure: $(tail -5 "$dir.log")"
    cmake --build "$dir/build" >>"$dir.log" 2>&1 || fail "build: $(tail -5 "$dir.log")"
    cmake --install "$dir/build" --prefix "$dir/app" >/dev/null
}

check_bundle() { # route, then configure arguments
    local route=$1
    shift
    install_bundle "$scratch/bundle-$route" "$@"
    start_app "$route" "$scratch/bundle-$route"
}

# Podman on containers storage and configuration of its own in DIR (the release's
# private-store.sh), and crun's state there too. Images are named in full, so that no short-name
# alias is looked up or recorded.
private_podman() { # directory
    local dir=$1 variables variable
    rm -rf "$dir"
    variables=$(sh "$source/packaging/image/private-store.sh" "$dir") || fail "no private store in $dir"
    while IFS= read -r variable; do export "${variable?}"; done <<<"$variables"
    mkdir -p "$dir/crun" "$dir/context"
    # podman 5 warns on every command of a machine whose cgroups are v1, and the run's output is
    # compared whole.
    export PODMAN_IGNORE_CGROUPSV1_WARNING=1
    policy=$dir/policy.json crun_root=$dir/crun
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
    local podman=(podman --runtime-flag "root=$crun_root" run --rm --cgroups=disabled --network none
        --ulimit nofile=1024:1024 --ulimit nproc=1024:1024 "$@")
    if [[ $(id -u) == 0 ]]; then
        unshare --mount --propagation private sh -c \
            'if mountpoint -q /sys/fs/cgroup/unified; then umount /sys/fs/cgroup/unified; fi; exec "$@"' \
            - "${podman[@]}"
    else
        "${podman[@]}"
    fi
}

case $case in
make)
    [[ -n $epoch ]] || fail "$source is not a git checkout"
    # Where this machine's Debian cannot build every row, the fixture is a release of those it
    # can, which says that it is partial.
    partial=""
    if [[ $built != "$(table)" ]]; then
        export LAUNCHER_PARTIAL_RELEASE=ON
        partial="; PARTIAL: it lacks"
    fi
    # A throwaway release key, made before the commit: gpg signs nothing older than its key.
    new_key "$gnupg" "launcher release test key <release@launcher.test>"
    export GNUPGHOME=$gnupg LAUNCHER_SIGNING_KEY=$(key_of "$gnupg")
    rm -rf "$scratch/a"
    for tree in "$one" "$two"; do
        copy_source "$tree"
        (
            cd "$tree"
            # The second copy: another path, umask, time zone, locale and number of CPUs.
            run=()
            if [[ $tree == "$two" ]]; then
                umask 077
                export TZ=Pacific/Kiritimati LC_ALL=C.UTF-8
                run=(taskset -c 0)
            fi
            "${run[@]}" cmake --workflow --preset signed
            cmake --preset glibc -DLAUNCHER_BUILD_TESTS=OFF -DLAUNCHER_BUILD_BENCH=OFF
            cmake --build --preset glibc --target launcher
        ) >"$tree.log" 2>&1 || fail "building in $tree failed: $(tail -20 "$tree.log")"
    done
    gpgconf --homedir "$gnupg" --kill gpg-agent
    ! grep -h -e 'jobserver unavailable' -e 'Macro expanded in comment' "$one.log" "$two.log" ||
        fail "the builds warned"
    grep -q "signed by $LAUNCHER_SIGNING_KEY$partial" "$one.log" ||
        fail "the release does not say that it is signed${partial:+ and partial}"
    (cd "$dist" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not match"
    listed=$(cut -d' ' -f3 "$dist/SHA256SUMS")
    [[ $listed == "$(cd "$dist" && find . -type f ! -name 'SHA256SUMS*' | cut -c3- | LC_ALL=C sort)" ]] ||
        fail "SHA256SUMS does not list every file of the release"
    packaged=$(for arch in $built; do read_row "$arch"; echo "${row[tarball]} ${row[deb]} ${row[rpm]}"; done)
    for file in $packaged "$keyring.pgp" "$keyring.asc" SHA256SUMS.asc \
        "${facts[image_archive]}" launcher.sources launcher.repo; do
        [[ -f $dist/$file ]] || fail "the release has no $file"
    done
    echo "made $(wc -l <<<"$listed") files in $dist and in '$two/build/dist', signed by $LAUNCHER_SIGNING_KEY"
    ;;
reproducible)
    diff -r "$dist" "$two/build/dist" || fail "the release directories of the two copies differ"
    for file in "$dist"/* "$one"/build/signed/arch/*/launcher "$one/build/glibc/launcher"; do
        [[ -f $file ]] || continue # the repositories and the image: diff compared them
        cmp "$file" "$two${file#"$one"}" || fail "$file differs between the copies"
        echo "reproducible: ${file#"$one/"}, $(wc -c <"$file") bytes, sha256 $(sha256sum "$file" | cut -d' ' -f1)"
    done
    ;;
signatures)
    # The release's key, and another that did not sign it.
    new_key "$scratch/other-gnupg" "someone else <other@launcher.test>"
    gpg --homedir "$scratch/other-gnupg" --batch --export >"$scratch/other.pgp"
    gpgconf --homedir "$scratch/other-gnupg" --kill gpg-agent
    shipped=$(gpg --homedir "$gnupg" --batch --with-colons --show-keys "$dist/$keyring.pgp" | awk -F: '$1 == "fpr" { print $10; exit }')
    [[ $shipped == "$(key_of "$gnupg")" ]] || fail "the release ships key $shipped, not the one that signed it"
    cmp <(gpg --homedir "$gnupg" --batch --dearmor <"$dist/$keyring.asc") "$dist/$keyring.pgp" ||
        fail "$keyring.asc and $keyring.pgp are not the same key"
    tampered=$scratch/tampered
    rm -rf "$tampered"
    mkdir -p "$tampered"
    cp "$dist/SHA256SUMS" "$dist/SHA256SUMS.asc" "$tampered/"
    sed -i '1s/^./x/' "$tampered/SHA256SUMS"
    # verify TOOL KEYRING SUMS: what the tool says, and whether it accepted
    verify() {
        case $1 in
        gpgv) gpgv --keyring "$2" "$3.asc" "$3" 2>&1 ;;
        sqv) sqv --keyring "$2" "$3.asc" "$3" 2>&1 ;;
        esac
    }
    for tool in gpgv sqv; do
        verify $tool "$dist/$keyring.pgp" "$dist/SHA256SUMS" >/dev/null ||
            fail "$tool refuses the release's SHA256SUMS.asc"
        for what in "changed SHA256SUMS" "another key"; do
            ring=$dist/$keyring.pgp sums=$dist/SHA256SUMS
            case $what in
            "changed SHA256SUMS") sums=$tampered/SHA256SUMS ;;
            "another key") ring=$scratch/other.pgp ;;
            esac
            if said=$(verify $tool "$ring" "$sums"); then
                fail "$tool accepts SHA256SUMS.asc with $what"
            fi
            echo "signatures: $tool refuses $what: $(tr -s ' \n' ' ' <<<"$said")"
        done
    done
    # Without a key: the signed preset refuses, and the release says in one line it is unsigned.
    if said=$(cd "$one" && env -u LAUNCHER_SIGNING_KEY cmake --preset signed -B "$scratch/nokey" 2>&1); then
        fail "the signed preset configured without LAUNCHER_SIGNING_KEY"
    fi
    grep -q 'LAUNCHER_SIGNING_KEY=<fingerprint>' <<<"$said" || fail "the signed preset failed without saying what to set: $said"
    # An ECDSA key signs differently each time: refused before anything is built.
    new_key "$scratch/ecdsa-gnupg" "ecdsa <ecdsa@launcher.test>" nistp256
    if said=$(cd "$one" && GNUPGHOME=$scratch/ecdsa-gnupg LAUNCHER_SIGNING_KEY=$(key_of "$scratch/ecdsa-gnupg") \
        cmake --preset signed -B "$scratch/ecdsa" 2>&1); then
        fail "the signed preset configured with an ECDSA key"
    fi
    gpgconf --homedir "$scratch/ecdsa-gnupg" --kill gpg-agent
    tr -s ' \n' ' ' <<<"$said" | grep -q 'RSA or Ed25519' || fail "the signed preset refused an ECDSA key without saying why: $said"
    said=$(cmake -DSOURCE_DIR="$one" -DBUILD_DIR="$one/build/signed" -DDIST_DIR="$scratch/unsigned" \
        -DEPOCH="$epoch" -P "$source/packaging/release/dist.cmake" 2>&1) ||
        fail "an unsigned release failed: $said"
    [[ $(grep -c UNSIGNED <<<"$said") == 1 && -z $(find "$scratch/unsigned" -name '*.asc' -o -name InRelease -o -name '*.gpg' -o -name '*.pgp') ]] ||
        fail "the unsigned release is signed or does not say it is not: $said"
    echo "signatures: gpgv and sqv accept SHA256SUMS.asc by $shipped; without a key: $(grep UNSIGNED <<<"$said")"
    ;;
rpm-signed)
    rpmroot=$scratch/rpm-signed
    rm -rf "$rpmroot" "$scratch/rpmdb"
    mkdir -p "$rpmroot" "$scratch/rpmdb"
    rpmkeys --dbpath "$scratch/rpmdb" --import "$dist/$keyring.asc"
    for rpm in "$dist"/*.rpm "$dist"/rpm/*.rpm; do
        said=$(rpmkeys --dbpath "$scratch/rpmdb" --checksig "$rpm" 2>&1)
        [[ $said == "$rpm: digests signatures OK" ]] || fail "rpmkeys: $said"
    done
    # Fedora's default: nothing installs that is not signed by a key rpm knows.
    strict=(--define '_pkgverify_level all')
    "${as_root[@]}" rpmkeys --root "$rpmroot" --dbpath /var/lib/rpm --import "$dist/$keyring.asc"
    read_row "$host"
    cp "$dist/${row[rpm]}" "$scratch/changed.rpm"
    flip_middle_byte "$scratch/changed.rpm"
    declare -A refused=([unsigned]=$one/build/signed/arch/$host/${row[rpm]} [changed]=$scratch/changed.rpm)
    for what in unsigned changed; do
        rpm=${refused[$what]}
        if said=$(rpm_in "$rpmroot" "${strict[@]}" -i "${on_debian[@]}" "$rpm" 2>&1); then
            fail "rpm installs the $what ${row[rpm]}"
        fi
        echo "rpm-signed: rpm refuses the $what ${row[rpm]}: $(tr -s ' \n' ' ' <<<"$said")"
    done
    rpm_in "$rpmroot" "${strict[@]}" -i "${on_debian[@]}" "$dist/${row[rpm]}" ||
        fail "rpm does not install the signed ${row[rpm]}"
    rpm_in "$rpmroot" "${strict[@]}" -V launcher || fail "the installed launcher does not verify"
    echo "rpm-signed: every .rpm says 'digests signatures OK'; at _pkgverify_level all the signed ${row[rpm]} installs"
    ;;
dnf)
    # dnf_install NAME REPO [dnf options]: installs launcher from REPO, with the release's
    # launcher.repo pointed at it, into a root of its own; prints what dnf said.
    # The key is the one the user placed where launcher.repo says, the root's own copy of that
    # path here (dnf reads a file: key from the machine, not from the root it installs into).
    grep -qx "gpgkey=file://${facts[rpm_key]}" "$dist/launcher.repo" ||
        fail "launcher.repo does not take the key from ${facts[rpm_key]}: $(cat "$dist/launcher.repo")"
    dnf_install() { # name, repository, key, then dnf's options
        local root=$scratch/dnf-$1 repo=$2 key=$3 status=0
        shift 3
        rm -rf "$root" "$root.repos"
        mkdir -p "$root" "$root.repos"
        install -D -m 0644 "$key" "$root${facts[rpm_key]}"
        sed -e "s|^baseurl=.*|baseurl=file://$repo|" -e "s|^gpgkey=file://|gpgkey=file://$root|" \
            "$dist/launcher.repo" >"$root.repos/launcher.repo"
        dnf -y --setopt=reposdir="$root.repos" --installroot "$root" --releasever 1 "$@" \
            install launcher >"$root.log" 2>&1 || status=$?
        # Checking the repository's signature leaves a gpg-agent behind in dnf's cache.
        find "$root" -type d -name pubring -exec gpgconf --homedir {} --kill gpg-agent \;
        grep -E 'Error|checksum' "$root.log" | tr -s ' \n' ' '
        return $status
    }
    for arch in "$host" arm64; do
        read_row "$arch"
        dnf_install "$arch" "$dist/rpm" "$dist/$keyring.asc" --forcearch "${row[name]}" >/dev/null ||
            fail "dnf does not install launcher.${row[name]}: $(tail -5 "$scratch/dnf-$arch.log")"
        stub=$scratch/dnf-$arch/usr/${row[rpm_stubdir]}/launcher
        read -r _ order machine _ <<<"${row[elf]}"
        [[ -f $stub && $(machine_of "$stub" "$order") == "$machine" ]] || fail "dnf installed no ${row[name]} stub at $stub"
        echo "dnf: installs launcher.${row[name]} with gpgcheck and repo_gpgcheck"
    done
    # Another key at that path, and changed copies of the repository.
    new_key "$scratch/dnf-other-gnupg" "someone else <other@launcher.test>"
    gpg --homedir "$scratch/dnf-other-gnupg" --batch --armor --export >"$scratch/dnf-other.asc"
    gpgconf --homedir "$scratch/dnf-other-gnupg" --kill gpg-agent
    for variant in key-other repomd-changed repomd-unsigned rpm-changed; do
        repo=$scratch/dnf-repo-$variant key=$dist/$keyring.asc
        rm -rf "$repo"
        cp -r "$dist/rpm" "$repo"
        case $variant in
        key-other) key=$scratch/dnf-other.asc ;;
        repomd-changed) sed -i 's|<revision>|<revision>1|' "$repo/repodata/repomd.xml" ;;
        repomd-unsigned) rm "$repo/repodata/repomd.xml.asc" ;;
        rpm-changed) read_row "$host" && flip_middle_byte "$repo/${row[rpm]}" ;;
        esac
        if said=$(dnf_install "$variant" "$repo" "$key"); then
            fail "dnf installs from a repository with its $variant"
        fi
        echo "dnf: refuses $variant: $said"
    done
    ;;
apt)
    [[ $(id -u) == 0 ]] || fail "the apt case installs into a chroot, and needs root"
    # A Debian minbase root of this machine's release, made from its mirror once a run; apt in
    # it sees our release alone, as a user's file: mirror of it.
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    base=$scratch/$suite-minbase.tar
    if [[ ! -s $base ]]; then
        # mmdebstrap writes a tarball where the name ends in .tar, a directory elsewhere.
        rm -rf "${base%.tar}.new.tar"
        mmdebstrap --quiet --variant=minbase "$suite" "${base%.tar}.new.tar" >"$scratch/mmdebstrap.log" 2>&1 ||
            fail "mmdebstrap: $(tail -5 "$scratch/mmdebstrap.log")"
        mv "${base%.tar}.new.tar" "$base"
    fi
    chroot=$scratch/apt-root
    rm -rf "$chroot"
    mkdir -p "$chroot"
    tar -C "$chroot" -xf "$base"
    rm -f "$chroot"/etc/apt/sources.list "$chroot"/etc/apt/sources.list.d/*
    cp -r "$dist" "$chroot/srv/release"
    mkdir -p "$chroot/etc/apt/keyrings"
    cp "$dist/$keyring.pgp" "$chroot/etc/apt/keyrings/"
    in_root() { # command...: run in the chroot, with /proc and /dev, in a mount namespace of its own
        unshare --mount --propagation private sh -c 'mount -t proc proc "$1/proc" &&
            mount --rbind /dev "$1/dev" && exec chroot "$@"' sh "$chroot" "$@"
    }
    use_repository() { # directory in the chroot: the only source, with nothing of another fetched
        sed "s|^URIs: .*|URIs: file:$1|" "$dist/launcher.sources" >"$chroot/etc/apt/sources.list.d/launcher.sources"
        in_root sh -c 'apt-get clean && rm -rf /var/lib/apt/lists/*'
    }
    use_repository /srv/release/apt
    said=$(in_root apt-get update 2>&1) || fail "apt-get update: $said"
    ! grep -qE '^(W|E):' <<<"$said" || fail "apt-get update warned: $said"
    in_root dpkg --add-architecture armhf
    in_root dpkg --add-architecture arm64
    in_root apt-get update >/dev/null 2>&1 || fail "apt-get update with armhf and arm64 failed"
    in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y launcher launcher:armhf launcher:arm64 \
        >"$scratch/apt-install.log" 2>&1 || fail "apt-get install: $(tail -5 "$scratch/apt-install.log")"
    for arch in "$host" armhf arm64; do
        read_row "$arch"
        stub=$chroot/usr/${row[multiarch_stubdir]}/launcher
        read -r _ order machine _ <<<"${row[elf]}"
        [[ -f $stub && $(machine_of "$stub" "$order") == "$machine" ]] || fail "apt installed no $arch stub at $stub"
    done
    read_row "$host"
    ran=$(in_root sh -c "mkdir -p /opt/app && cp /usr/${row[multiarch_stubdir]}/launcher /opt/app/app &&
        echo 'echo \"ran in \$(pwd)\"' >/opt/app/launch.sh && cd / && /opt/app/app")
    [[ $ran == "ran in /opt/app" ]] || fail "the stub apt installed printed '$ran'"
    echo "apt: installs launcher, launcher:armhf and launcher:arm64 from launcher.sources; the $host stub $ran"
    # Tampered copies of the repository, each the only source in turn.
    new_key "$scratch/apt-other-gnupg" "someone else <other@launcher.test>"
    for variant in inrelease-changed other-key deb-changed; do
        repo=$chroot/srv/$variant
        cp -r "$chroot/srv/release/apt" "$repo"
        case $variant in
        inrelease-changed) sed -i 's/^Label: launcher$/Label: launcher2/' "$repo/dists/${facts[suite]}/InRelease" ;;
        other-key)
            rm "$repo/dists/${facts[suite]}/Release.gpg"
            gpg --homedir "$scratch/apt-other-gnupg" --batch --yes --clear-sign \
                --output "$repo/dists/${facts[suite]}/InRelease" "$repo/dists/${facts[suite]}/Release"
            ;;
        deb-changed)
            read_row "$host"
            flip_middle_byte "$repo/pool/main/l/launcher/${row[deb]}"
            ;;
        esac
        use_repository "/srv/$variant"
        status=0
        said=$(in_root apt-get update 2>&1) || status=$?
        if ((status == 0)) && [[ $variant == deb-changed ]]; then
            said=$(in_root apt-get install -y --reinstall launcher 2>&1) || status=$?
        fi
        ((status != 0)) || fail "apt accepts the repository with its $variant: $said"
        echo "apt: refuses $variant: $(grep -E '^(E|W):' <<<"$said" | tr -s ' \n' ' ')"
    done
    gpgconf --homedir "$scratch/apt-other-gnupg" --kill gpg-agent
    ;;
musl-source)
    # The rows whose musl the release built from Debian's source linked that musl, of this
    # machine's musl-dev version, and ship its source's notice.
    host_musl=$(dpkg-query -W -f='${Version}' "musl-dev:$host")
    for arch in $built; do
        read_row "$arch"
        [[ ${row[musl_source]} == TRUE ]] || continue
        root=$one/build/signed/musl/$arch
        [[ $(cat "$root/version") == "$host_musl" ]] || fail "the $arch musl is $(cat "$root/version"), not $host_musl"
        # The linker names the archive as it found it on the search path, lib/./libc.a.
        linked=""
        while IFS= read -r line; do
            [[ $line == "$root/lib/"*"libc.a("* ]] && { linked=$line; break; }
        done <"$one/build/signed/arch/$arch/launcher.map"
        [[ -n $linked ]] || fail "the $arch stub was not linked against $root/lib/libc.a"
        tar -xzOf "$dist/${row[tarball]}" "${row[tarball]%.tar.gz}/share/doc/launcher/copyright.musl" |
            cmp -s - "$root/copyright" || fail "${row[tarball]} does not carry the notice of the musl source it was built from"
        echo "musl-source: $arch links Debian's musl $host_musl built from its source, and ships its notice"
    done
    # A row built for an older ARM than Debian's holds nothing built for a newer one: the CPU
    # architecture that the link's objects claim, together, is at most the row's own.
    for arch in $built; do
        read_row "$arch"
        [[ ${row[own]} =~ -march=armv([0-9]+) ]] || continue
        wanted=${BASH_REMATCH[1]}
        claimed=$(readelf -A "$one/build/signed/arch/$arch/launcher.unstripped" | sed -n 's/^ *Tag_CPU_arch: v\([0-9]*\).*/\1/p')
        [[ -n $claimed ]] && ((claimed <= wanted)) || fail "the $arch link is for ARMv${claimed:-?}, not ARMv$wanted or older"
        echo "musl-source: the $arch link claims Tag_CPU_arch v$claimed ($(readelf -A "$one/build/signed/arch/$arch/launcher" | sed -n 's/^ *Tag_FP_arch: //p'))"
    done
    # A row whose musl Debian ships, built from the source as well: the same version, a static
    # stub of the row that runs, beside the one linked against musl-dev.
    arch=""
    for candidate in $built; do
        read_row "$candidate"
        if [[ $candidate != "$host" && ${row[musl_source]} == FALSE ]]; then arch=$candidate; break; fi
    done
    [[ -n $arch ]] || fail "no foreign row links Debian's musl-dev here"
    dir=$scratch/musl-source-$arch
    rm -rf "$dir"
    cmake -DARCH="$arch" -DROOT="$dir/musl" -P "$source/packaging/musl/musl.cmake" >"$dir.log" 2>&1 ||
        fail "musl for $arch: $(tail -5 "$dir.log")"
    cmake -S "$one" -B "$dir/build" --toolchain "$one/cmake/cross.cmake" -DLAUNCHER_ARCH="$arch" \
        -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_LIBC=musl -DLAUNCHER_BUILD_TESTS=OFF \
        -DLAUNCHER_BUILD_BENCH=OFF -DLAUNCHER_MUSL_ROOT="$dir/musl" >>"$dir.log" 2>&1 &&
        cmake --build "$dir/build" --target launcher >>"$dir.log" 2>&1 || fail "launcher for $arch: $(tail -5 "$dir.log")"
    stub=$dir/build/launcher packaged=$one/build/signed/arch/$arch/launcher
    read -r _ order machine _ <<<"${row[elf]}"
    [[ $(machine_of "$stub" "$order") == "$machine" ]] && ! readelf -lW "$stub" | grep -q INTERP ||
        fail "$stub is no static $arch executable"
    mkdir -p "$dir/app"
    cp "$stub" "$dir/app/app"
    echo 'echo "ran in $(pwd)"' >"$dir/app/launch.sh"
    [[ -x ${row[emulator]} ]] || fail "no emulator for $arch (${row[emulator]})"
    ran=$(cd / && QEMU_CPU=${row[oldest]} "${row[emulator]}" "$dir/app/app")
    [[ $ran == "ran in $dir/app" ]] || fail "the $arch stub built from musl's source printed '$ran'"
    if cmp -s "$stub" "$packaged"; then
        same="the same bytes as the one linked against musl-dev:$arch"
    else
        same="$(wc -c <"$stub") bytes, against musl-dev:$arch's $(wc -c <"$packaged"): Debian compiled its musl-dev with another GCC"
    fi
    echo "musl-source: $arch built from Debian's musl source runs on ${row[oldest]}: $same"
    ;;
lintian)
    # One run for every .deb, overrides shown: any tag but an overridden one (O:) fails the case.
    lint=$(lintian --fail-on none -EvIL +pedantic --show-overrides "$dist"/*.deb 2>&1) ||
        fail "lintian: $lint"
    tags=$(grep -v -e '^N:' -e '^O:' -e 'running with root privileges' <<<"$lint" || true)
    [[ -z $tags ]] || fail "lintian: $tags"
    grep '^O:' <<<"$lint" | sed 's/^O: //' | sort | uniq -c | sed 's/^ */lintian, overridden: /'
    echo "lintian: no tags on $(ls "$dist"/*.deb | wc -l) packages"
    ;;
rpm)
    for arch in $built; do
        read_row "$arch"
        rpm=$dist/${row[rpm]}
        [[ -f $rpm ]] || fail "no ${rpm##*/} for $arch"
        # Each rpmlint finds what its own release looks for: a filter that this one never
        # needs is no error.
        lint=$(rpmlint --ignore-unused-rpmlintrc -r "$source/packaging/rpm/rpmlintrc" "$rpm" 2>&1) ||
            fail "rpmlint on ${rpm##*/}: $lint"
        [[ $lint == *" 0 errors, 0 warnings"* ]] || fail "rpmlint on ${rpm##*/}: $lint"
        odd=$(rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm" |
            awk '$1 !~ /^(drwxr-xr-x|-rwxr-xr-x|-rw-r--r--)$/')
        [[ -z $odd ]] || fail "${rpm##*/} has entries of other modes: $odd"
        isa=$(rpm --target="${row[name]}" --eval '%{_isa}')
        provides=$(rpm -qp --provides "$rpm" | sort)
        expected="cmake(launcher) = $version
launcher = $version-1
launcher$isa = $version-1
pkgconfig(launcher) = $version"
        [[ $provides == "$expected" ]] || fail "${rpm##*/} provides: $provides"
        requires=$(rpm -qp --requires "$rpm" | grep -v '^rpmlib(' || true)
        [[ -z $requires ]] || fail "${rpm##*/} requires: $requires"
        libdir=$(rpm --target="${row[name]}" --eval '%{_libdir}')
        [[ $libdir == "/usr/${row[rpm_libdir]}" ]] || fail "rpm's libdir for $arch is $libdir"
        unpacked=$scratch/rpm-$arch
        unpack_rpm "$rpm" "$unpacked"
        stub=$unpacked/usr/${row[rpm_stubdir]}/launcher
        read -r _ order machine _ <<<"${row[elf]}"
        found=$(machine_of "$stub" "$order")
        [[ $found == "$machine" ]] || fail "${rpm##*/} holds a stub of machine $found, not $machine"
        ran=""
        if [[ $arch == "$host" ]]; then
            echo 'echo "ran in $(pwd -P)"' >"${stub%/*}/launch.sh"
            ran=$(cd / && "$stub")
            [[ $ran == "ran in ${stub%/*}" ]] || fail "the unpacked stub printed '$ran'"
            ran="; $ran"
        fi
        echo "rpm: ${rpm##*/}, $(wc -c <"$rpm") bytes, sha256 $(sha256sum "$rpm" | cut -d' ' -f1), machine $found$ran"
    done
    echo "rpm: each provides launcher, launcher(isa), pkgconfig(launcher) and cmake(launcher), and requires nothing"
    ;;
rpm-multilib)
    rpmroot=$scratch/rpmroot
    # Fedora's filesystem package owns these; everything else a package creates, it owns.
    system=$(grep -v '^#' "$source/packaging/rpm/filesystem.txt")
    rm -rf "$rpmroot"
    mkdir -p "$rpmroot"
    rpm_in "$rpmroot" --initdb
    for pair in "amd64 i386" "arm64 armhf"; do
        files=() names=()
        for arch in $pair; do
            read_row "$arch"
            files+=("$dist/${row[rpm]}")
            names+=("launcher-$version-1.${row[name]}")
        done
        rpm_in "$rpmroot" -i "${on_debian[@]}" --nodeps --ignorearch --ignoreos "${files[@]}" ||
            fail "installing $pair failed"
        states=$(rpm_in "$rpmroot" -q --qf '[%{FILESTATES:fstate} %{FILENAMES}\n]' "${names[@]}" | grep -v '^normal ' || true)
        [[ -z $states ]] || fail "$pair: files not installed as packaged: $states"
        verified=$(rpm_in "$rpmroot" -V "${names[@]}" 2>&1) || fail "$pair: rpm -V: $verified"
        for arch in $pair; do
            read_row "$arch"
            read -r _ order machine _ <<<"${row[elf]}"
            pc=$rpmroot/usr/${row[rpm_libdir]}/pkgconfig
            stub=$rpmroot$(PKG_CONFIG_LIBDIR=$pc pkg-config --variable=launcher launcher)
            [[ $stub == "$rpmroot/usr/${row[rpm_stubdir]}/launcher" && $(machine_of "$stub" "$order") == "$machine" ]] ||
                fail "the $arch launcher.pc names $stub"
            found=$(find_stub NONE "$scratch/find-rpm-$arch" -DCMAKE_PREFIX_PATH="$rpmroot/usr" -DLAUNCHER_ARCH="$arch") ||
                fail "find_package for $arch: $found"
            [[ $found == "$stub" ]] || fail "find_package for $arch gave $found"
        done
        read -r first second <<<"$pair"
        rpm_in "$rpmroot" -e "${on_debian[@]}" "${names[0]}"
        verified=$(rpm_in "$rpmroot" -V "${names[1]}" 2>&1) || fail "${names[1]} after erasing ${names[0]}: $verified"
        rpm_in "$rpmroot" -e "${on_debian[@]}" "${names[1]}"
        left=$(cd "$rpmroot" && find . -mindepth 1 -path ./var -prune -o -print | sed 's|^\./||' | sort)
        for dir in $system; do left=$(grep -vx "$dir" <<<"$left" || true); done
        [[ -z $left ]] || fail "erasing $pair left: $left"
        echo "rpm-multilib: ${names[*]} side by side, each stub behind its own .pc and CMake package; erasing $first left $second whole, erasing both left nothing of ours"
    done
    ;;
coinstall)
    rm -rf "$root"
    mkdir -p "$root"
    debs=("$dist"/*.deb)
    ((${#debs[@]} > 1)) || fail "no packages in $dist"
    for deb in "${debs[@]}"; do
        [[ $(dpkg-deb -f "$deb" Multi-Arch) == same ]] || fail "${deb##*/} is not Multi-Arch: same"
        unpacked=$scratch/unpacked
        rm -rf "$unpacked"
        dpkg-deb -x "$deb" "$unpacked"
        # Modes as packaged: directories and the stub 0755, the rest 0644, no special bit.
        odd=$(dpkg-deb -c "$deb" | awk '$1 !~ /^(drwxr-xr-x|-rwxr-xr-x|-rw-r--r--)$/')
        [[ -z $odd ]] || fail "${deb##*/} has entries of other modes: $odd"
        while IFS= read -r -d '' file; do
            if [[ -e $root/$file ]]; then
                cmp -s "$root/$file" "$unpacked/$file" ||
                    fail "${deb##*/} writes other bytes to /${file#./} than a package before it"
            else
                mkdir -p "$(dirname "$root/$file")"
                cp -p "$unpacked/$file" "$root/$file"
            fi
        done < <(cd "$unpacked" && find . -type f -print0)
    done
    echo "${#debs[@]} packages unpacked into one root; every shared path holds the same bytes"
    ;;
find-package)
    [[ -d $root/usr/lib ]] || fail "no unpacked root at $root (run the coinstall case first)"
    read_row "$host"
    native=$root/usr/${row[multiarch_stubdir]}/launcher
    read_row armhf
    armhf=/usr/${row[multiarch_stubdir]}/launcher
    unpack_debs "$scratch/root-pair" "$host" armhf
    unpack_debs "$scratch/root-host" "$host"
    for each in root root-pair root-host; do
        armhf_toolchain "$scratch/armhf-cc-$each.cmake" "$scratch/$each" with-compiler
        armhf_toolchain "$scratch/armhf-$each.cmake" "$scratch/$each" no-compiler
    done
    # languages | root | toolchain | extra argument | what it must find, or the error it says
    while IFS='|' read -r languages in toolchain extra expected; do
        args=()
        [[ $in != root || -n $toolchain ]] || args+=(-DCMAKE_PREFIX_PATH="$root/usr")
        [[ -z $toolchain ]] || args+=(--toolchain "$scratch/$toolchain-$in.cmake")
        [[ -z $extra ]] || args+=("$extra")
        found=$(find_stub "$languages" "$scratch/find-$languages-$in-$toolchain${extra:+-arch}" "${args[@]}") || true
        case $expected in
        native) expected=$native ;;
        armhf) expected=$scratch/$in$armhf ;;
        esac
        [[ $found == "$expected" || ($expected != /* && $found == *"$expected"*) ]] ||
            fail "LANGUAGES $languages in $in ${toolchain:-natively} $extra: found '$found', not '$expected'"
        found=${found#*Reason given by package: }
        echo "find_package, LANGUAGES $languages, ${toolchain:-native}${extra:+ $extra} in $in: ${found#"$scratch/"}" |
            sed 's/ -- Configuring incomplete.*//'
    done <<EOF
C|root|||native
NONE|root|||native
C|root|armhf-cc||armhf
NONE|root|armhf||set LAUNCHER_ARCH to the Debian name of one of those installed
NONE|root|armhf|-DLAUNCHER_ARCH=armhf|armhf
NONE|root-pair|armhf||armhf
NONE|root-host|armhf||no stub of the processor arm is installed
EOF
    readelf -h "$scratch/root$armhf" | grep -q 'hard-float ABI' || fail "$armhf is not an armhf executable"
    # examples/bundle, a project with no compiler, as it stands.
    check_bundle deb -DCMAKE_PREFIX_PATH="$root/usr"
    install_bundle "$scratch/bundle-deb-armhf" --toolchain "$scratch/armhf-root-pair.cmake"
    bundled=$scratch/bundle-deb-armhf/app/hello-app/hello-app
    cmp -s "$bundled" "$scratch/root-pair$armhf" || fail "the armhf bundle holds no armhf stub"
    echo "bundle, cross-built for armhf with no compiler against the unpacked armhf .deb: the armhf stub"
    ;;
install)
    prefix=$scratch/prefix
    rm -rf "$prefix"
    cmake --install "$build" --prefix "$prefix" >/dev/null
    listed=$(sed "s|^$prefix/||" "$build/install_manifest.txt" | sort)
    present=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
    [[ $listed == "$present" ]] || fail "the install differs from install_manifest.txt:
$(diff <(echo "$listed") <(echo "$present"))"
    [[ ! -e $prefix/bin ]] || fail "the install made $prefix/bin"
    read_row "$host"
    stub=$prefix/${row[archive_stubdir]}/launcher
    host_sbom=${row[sbom]}
    [[ $(stat -c %a "$stub") == 755 ]] || fail "the stub is installed mode $(stat -c %a "$stub")"
    for arch in $built; do
        read_row "$arch"
        tarball=$dist/${row[tarball]}
        [[ -f $tarball ]] || fail "no $tarball (run the make case first)"
        # Each archive names its own row's files: its imported target's, its bill of materials.
        held=$(tar -tzf "$tarball" | grep -v '/$' | sed 's|^[^/]*/||' |
            sed -e "s/-$arch\(-release\)\{0,1\}\.cmake$/-$host\1.cmake/" -e "s/^\(.*\/\)${row[sbom]//./\\.}$/\1$host_sbom/" | sort)
        [[ $held == "$listed" ]] || fail "${tarball##*/} holds other files than the install:
$(diff <(echo "$listed") <(echo "$held"))"
    done
    found=$(PKG_CONFIG_PATH=$prefix/${row[archive_libdir]}/pkgconfig pkg-config --variable=launcher launcher)
    [[ -x $found && $(realpath "$found") == "$stub" ]] || fail "pkg-config names '$found'"
    echo "install: $(wc -l <<<"$listed") files as install_manifest.txt lists them, as every archive holds them; pkg-config: $found"
    ;;
sbom)
    # The CycloneDX library's package, read for its JSON schemas and never run: at the version
    # and digest that packaging/sbom/schema.py pins. Debian's python3 is named, not the first on PATH.
    pack=$scratch/sbom-npm
    rm -rf "$pack"
    mkdir -p "$pack"
    pin=$(/usr/bin/python3 "$source/packaging/sbom/schema.py" --pin)
    npm pack --pack-destination "$pack" --ignore-scripts "$pin" >"$pack.log" 2>&1 ||
        fail "npm pack $pin: $(tail -5 "$pack.log")"
    sboms=()
    for arch in $built; do
        read_row "$arch"
        sboms+=("$dist/${row[sbom]}")
    done
    described=$(/usr/bin/python3 "$source/packaging/sbom/schema.py" "$pack"/*.tgz "${sboms[@]}" 2>&1) || fail "$described"
    declare -A stub_sha256 stamp purls
    while IFS=$'\t' read -r file sha256 time rest; do
        stub_sha256[$file]=$sha256 stamp[$file]=$time purls[$file]=$rest
    done <<<"$described"
    when=$(date -u -d "@$epoch" +%Y-%m-%dT%H:%M:%SZ)
    # The functions that files define, by name, without ARM's mapping symbols ($a, $d, $x).
    code() { "$nm" --defined-only "$@" 2>/dev/null | awk '$2 ~ /^[tT]$/ && $3 !~ /^\$/ { print $3 }' | sort -u; }
    export LC_ALL=C
    for arch in $built; do
        read_row "$arch"
        sbom=$dist/${row[sbom]}
        [[ ${stamp[$sbom]} == "$when" ]] || fail "${row[sbom]} is dated ${stamp[$sbom]}, not $when"
        # The same bytes in each package, and the stub each holds is the one it describes.
        unpacked=$scratch/sbom-$arch
        rm -rf "$unpacked"
        mkdir -p "$unpacked/deb" "$unpacked/tar"
        dpkg-deb -x "$dist/${row[deb]}" "$unpacked/deb"
        unpack_rpm "$dist/${row[rpm]}" "$unpacked/rpm"
        tar -C "$unpacked/tar" -xzf "$dist/${row[tarball]}"
        top=$unpacked/tar/${row[tarball]%.tar.gz}
        for copy in "$unpacked/deb/usr/share/doc/launcher" "$unpacked/rpm/usr/share/licenses/launcher" \
            "$top/share/doc/launcher"; do
            cmp -s "$copy/${row[sbom]}" "$sbom" || fail "${copy#"$unpacked/"} holds no copy of the release's ${row[sbom]}"
        done
        rpm -qp --licensefiles "$dist/${row[rpm]}" | grep -qx "/usr/share/licenses/launcher/${row[sbom]}" ||
            fail "${row[rpm]} does not mark ${row[sbom]} %license"
        for stub in "$unpacked/deb/usr/${row[multiarch_stubdir]}" "$unpacked/rpm/usr/${row[rpm_stubdir]}" \
            "$top/${row[archive_stubdir]}"; do
            sha256=$(sha256sum <"$stub/launcher" | cut -d' ' -f1)
            [[ $sha256 == "${stub_sha256[$sbom]}" ]] ||
                fail "${row[sbom]} gives the stub sha256 ${stub_sha256[$sbom]}, ${stub#"$unpacked/"}/launcher has $sha256"
        done
        # What it must name: musl, and GCC's runtime where the stub holds code of it, as the
        # symbols of the same link, unstripped, tell (the build reads the link map instead).
        musl_dir=${row[musl_dir]}
        if [[ ${row[musl_source]} == TRUE ]]; then # built by the release from Debian's source
            musl_dir=$one/build/signed/musl/$arch/lib
            musl_version=$(cat "$musl_dir/../version")
        else
            musl_version=$(dpkg-query -W -f='${Version}' "musl-dev:$arch")
        fi
        expected=("pkg:deb/debian/musl@${musl_version//+/%2B}?arch=$arch")
        gcc_dir=$(dirname "$("${row[gnu]}-gcc" -print-libgcc-file-name)") nm=${row[gnu]}-nm
        held=$(code "$one/build/signed/arch/$arch/launcher.unstripped")
        gcc_code=$(comm -23 <(code "$gcc_dir"/libgcc.a "$gcc_dir"/libgcc_eh.a "$gcc_dir"/crt*.o) \
            <(code "$musl_dir/libc.a"))
        [[ $held == *main* && -n $gcc_code ]] || fail "$nm read no functions from the $arch link or from $gcc_dir"
        from_gcc=$(comm -12 <(echo "$gcc_code") <(echo "$held") | tr '\n' ' ')
        if [[ -n $from_gcc ]]; then
            package=$(dpkg-query -S "$(realpath "$gcc_dir/libgcc.a")" | cut -d: -f1)
            read -r gcc_version gcc_arch < <(dpkg-query -W -f='${Version} ${Architecture}\n' "$package")
            expected+=("pkg:deb/debian/$package@${gcc_version//+/%2B}?arch=$gcc_arch")
        fi
        [[ ${purls[$sbom]} == "$(IFS=$'\t'; echo "${expected[*]}")" ]] ||
            fail "${row[sbom]} names ${purls[$sbom]}, not ${expected[*]}"
        echo "sbom: ${row[sbom]}: valid CycloneDX, the same in its three packages, the stub's sha256 ${stub_sha256[$sbom]:0:16}..., names ${expected[*]}${from_gcc:+ (GCC code held: ${from_gcc% })}"
    done
    ;;
archive-spaces)
    read_row "$host"
    dir="$scratch/an archive/under spaces"
    rm -rf "$scratch/an archive"
    mkdir -p "$dir"
    tar -C "$dir" -xzf "$dist/${row[tarball]}"
    top=$dir/${row[tarball]%.tar.gz}
    stub=$top/${row[archive_stubdir]}/launcher
    export PKG_CONFIG_PATH=$top/${row[archive_libdir]}/pkgconfig
    # The README's recipes as they stand: pkgconf gives the path with its space escaped.
    plain=$(pkg-config --variable=launcher launcher)
    [[ ! -e $plain && $plain == *'\ '* ]] || fail "pkgconf now gives '$plain': the README says otherwise"
    # The forms the README gives for such paths: Make and the shell, and Meson.
    printf 'install:\n\tinstall -m 755 "$$(pkg-config --variable=launcher launcher | sed '\''s/\\\\ / /g'\'')" "$(DESTDIR)/myapp"\n' \
        >"$scratch/Makefile"
    rm -rf "$scratch/make-dest"
    mkdir -p "$scratch/make-dest"
    make -s -f "$scratch/Makefile" install DESTDIR="$scratch/make-dest" || fail "the Makefile recipe failed"
    cmp -s "$scratch/make-dest/myapp" "$stub" || fail "the Makefile recipe installed no stub"
    meson=$scratch/meson-spaces
    rm -rf "$meson"
    mkdir -p "$meson"
    cat >"$meson/meson.build" <<'EOF'
project('spaces', meson_version: '>=1.0')
launcher = dependency('launcher', version: '>=1.0')
stub = launcher.get_variable(pkgconfig: 'launcher').replace('\\ ', ' ')
install_data(stub, rename: 'myapp', install_dir: 'myapp', install_mode: 'rwxr-xr-x')
EOF
    (meson setup "$meson/build" "$meson" --prefix "$meson/app" && meson install -C "$meson/build") \
        >"$meson.log" 2>&1 || fail "the Meson lines failed: $(tail -5 "$meson.log")"
    cmp -s "$meson/app/myapp/myapp" "$stub" || fail "the Meson lines installed no stub"
    echo "archive under '${dir#"$scratch/"}': pkg-config gives '${plain#"$scratch/"}', which is not there; the README's forms for such paths install the stub with Make and Meson"
    ;;
bare)
    dir=$scratch/bare
    rm -rf "$dir"
    cmake -S "$source" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
    demo=$(cmake --build "$dir" --target demo) || fail "the bare demo failed: $demo"
    [[ $demo == *'arguments it received: 0'* ]] || fail "the bare demo printed: $demo"
    if ctest --test-dir "$dir" --output-on-failure >"$dir.log" 2>&1; then
        fail "the tests passed with no GoogleTest"
    fi
    grep -q 'libgtest-dev' "$dir.log" || fail "the failed tests name no package"
    echo "bare toolchain: launcher and demo build; the tests fail naming libgtest-dev"
    ;;
bundle-installed)
    prefix=$scratch/bundle-prefix
    rm -rf "$prefix"
    cmake --install "$build" --prefix "$prefix" >/dev/null
    check_bundle installed -DCMAKE_PREFIX_PATH="$prefix"
    ;;
bundle-meson)
    prefix=$scratch/meson-prefix dir=$scratch/bundle-meson
    rm -rf "$prefix" "$dir"
    cmake --install "$build" --prefix "$prefix" >/dev/null
    read_row "$host"
    PKG_CONFIG_PATH=$prefix/${row[archive_libdir]}/pkgconfig meson setup "$dir/build" \
        "$source/examples/bundle-meson" --prefix "$dir/app" >"$dir.log" 2>&1 ||
        fail "meson setup: $(tail -5 "$dir.log")"
    meson install -C "$dir/build" >>"$dir.log" 2>&1 || fail "meson install: $(tail -5 "$dir.log")"
    start_app meson "$dir"
    ;;
bundle-source)
    check_bundle source -DLAUNCHER_SOURCE_DIR="$source" -DCMAKE_BUILD_TYPE=Release
    dir=$scratch/bundle-source/build
    ours=$(grep -F 'launcher/launcher.cpp' "$dir/compile_commands.json") || fail "no compile command for the launcher"
    [[ $ours != *-Werror* ]] || fail "a bundling project compiles the launcher with -Werror: $ours"
    # Ours are launcher_ or LAUNCHER_ entries; the rest are CMake's own, its modules' and the
    # bundling project's.
    strays=$(grep -E '^[A-Za-z_][A-Za-z0-9_]*:' "$dir/CMakeCache.txt" | cut -d: -f1 |
        grep -vE '^(launcher_|LAUNCHER_|CMAKE_|_CMAKE_|_GNUInstallDirs_|FETCHCONTENT_|hello_bundle_)' || true)
    [[ -z $strays ]] || fail "the bundling project's cache holds entries of ours: $strays"
    echo "bundled from source: no -Werror, no unprefixed cache entry"
    ;;
bundle-cross)
    dir=$scratch/bundle-cross
    rm -rf "$dir"
    mkdir -p "$dir"
    read_row armhf
    armhf_toolchain "$dir/armhf.cmake" "/usr/${row[gnu]}" with-compiler
    (cmake -S "$source/examples/bundle" -B "$dir/build" --toolchain "$dir/armhf.cmake" \
        -DLAUNCHER_SOURCE_DIR="$source" -DCMAKE_BUILD_TYPE=Release &&
        cmake --build "$dir/build" && cmake --install "$dir/build" --prefix "$dir/app") \
        >"$dir.log" 2>&1 || fail "$(tail -5 "$dir.log")"
    stub=$dir/app/hello-app/hello-app
    readelf -h "$stub" | grep -q 'hard-float ABI' || fail "the bundled $stub is not armhf's"
    ! readelf -lW "$stub" | grep -q INTERP || fail "the bundled $stub has an interpreter"
    echo "bundle, cross-built for armhf: the bundled stub is a static armhf executable"
    ;;
glibc-refuses)
    if cmake --build "$one/build/glibc" --target packages >"$scratch/glibc.log" 2>&1; then
        fail "a glibc build made packages"
    fi
    grep -q 'LGPL' "$scratch/glibc.log" || fail "the glibc build refused packages without saying why"
    echo "glibc build: no packages, because of the LGPL"
    ;;
presets)
    (
        cd "$one"
        cmake --workflow --preset aarch64
        cmake --workflow --preset package-aarch64
        cmake --workflow --preset test-aarch64
    ) >"$scratch/presets.log" 2>&1 || fail "$(tail -20 "$scratch/presets.log")"
    read_row arm64
    for file in launcher "${row[deb]}" "${row[tarball]}" "${row[rpm]}"; do
        cmp "$one/build/aarch64/$file" "$one/build/signed/arch/arm64/$file" ||
            fail "the aarch64 preset's $file differs from the release's"
    done
    echo "aarch64 presets: the same stub and packages as the release's arm64; $(grep -E 'tests passed' "$scratch/presets.log")"
    ;;
container)
    layout=$dist/oci archive=$dist/${facts[image_archive]} name=${facts[image]}:$version
    blob() { echo "$layout/blobs/sha256/${1#sha256:}"; }
    index=$(jq -r --arg name "$version" \
        '.manifests[] | select(.annotations["org.opencontainers.image.ref.name"] == $name) | .digest' \
        "$layout/index.json") || fail "$layout/index.json: $index"
    [[ $index == sha256:* ]] || fail "$layout names no index $version"
    private_podman "$scratch/podman"
    cmp -s <(skopeo --tmpdir "$TMPDIR" inspect --raw "oci-archive:$archive") "$(blob "$index")" ||
        fail "${archive##*/} holds another index than $layout"
    # The index: an image for every platform of every row, in the table's order.
    platforms=$(jq -r '.manifests[].platform | .os + "/" + .architecture + (if .variant then "/" + .variant else "" end)' "$(blob "$index")")
    images=$(for arch in $built; do read_row "$arch"; printf "$arch linux/%s\n" ${row[images]}; done)
    [[ $platforms == "$(cut -d' ' -f2 <<<"$images")" ]] || fail "the index lists the platforms: $platforms"
    # Each image: one layer, holding the row's stub at /launcher, the notices that its archive
    # ships and its SBOM, as they are packaged, and root's.
    i=0
    while read -r arch platform; do
        read_row "$arch"
        manifest=$(blob "$(jq -r ".manifests[$i].digest" "$(blob "$index")")")
        i=$((i + 1))
        layer=$(jq -r '.layers[].digest' "$manifest")
        [[ $layer == sha256:* && $layer != *$'\n'* ]] || fail "the $arch image has the layers $layer"
        unpacked=$scratch/image-$arch top=${row[tarball]%.tar.gz}
        rm -rf "$unpacked"
        mkdir -p "$unpacked/image" "$unpacked/tar"
        tar -xzf "$(blob "$layer")" -C "$unpacked/image"
        tar -xzf "$dist/${row[tarball]}" -C "$unpacked/tar"
        packaged=$unpacked/tar/$top
        cmp -s "$unpacked/image/launcher" "$packaged/${row[archive_stubdir]}/launcher" ||
            fail "the $arch image's /launcher is not the stub of ${row[tarball]}"
        want="-rwxr-xr-x 0/0 launcher"
        for notice in LICENSE copyright.musl; do
            shipped=$(cd "$packaged" && find . -name "$notice" | sed 's|^\./||')
            want+=$'\n'"-rw-r--r-- 0/0 usr/$shipped"
            cmp -s "$unpacked/image/usr/$shipped" "$packaged/$shipped" ||
                fail "the $arch image holds no /usr/$shipped as ${row[tarball]} ships it"
        done
        want+=$'\n'"-rw-r--r-- 0/0 usr/${shipped%/*}/${row[sbom]}"
        cmp -s "$unpacked/image/usr/${shipped%/*}/${row[sbom]}" "$dist/${row[sbom]}" ||
            fail "the $arch image holds no /usr/${shipped%/*}/${row[sbom]} as the release ships it"
        held=$(tar -tvzf "$(blob "$layer")" --numeric-owner | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort)
        [[ $held == "$(sort <<<"$want")" ]] || fail "the $platform image holds: $held"
    done <<<"$images"
    # The users' route: the archive loaded into containers storage under the image's name, whose
    # instance for a platform a Containerfile's COPY --from takes.
    builds=("$host")
    [[ $host == armhf ]] || builds+=(armhf)
    for arch in "${builds[@]}"; do
        read_row "$arch"
        podman_store pull -q --signature-policy "$policy" --platform "linux/${row[image]}" \
            "oci-archive:$archive" >/dev/null || fail "podman pull of linux/${row[image]} from ${archive##*/} failed"
    done
    podman_store manifest create "$name" >/dev/null
    podman_store manifest add --all "$name" "oci-archive:$archive" >/dev/null
    context=$scratch/podman/context
    printf 'FROM scratch\nCOPY --from=%s /launcher /app/app\n' "$name" >"$context/Containerfile"
    for arch in "${builds[@]}"; do
        read_row "$arch"
        app=localhost/launcher-app:$arch
        log=$scratch/podman/build-$arch.log
        podman_store build -q --pull=never --signature-policy "$policy" --platform "linux/${row[image]}" \
            -t "$app" "$context" >"$log" 2>&1 || fail "podman build for linux/${row[image]}: $(tail -5 "$log")"
        container=$(podman_store create "$app" /app/app 2>/dev/null)
        podman_store cp "$container:/app/app" "$scratch/podman/app-$arch"
        podman_store rm "$container" >/dev/null
        cmp -s "$scratch/podman/app-$arch" "$scratch/image-$arch/tar/${row[tarball]%.tar.gz}/${row[archive_stubdir]}/launcher" ||
            fail "COPY --from=$name for linux/${row[image]} gave another stub than ${row[tarball]}'s"
        echo "container: COPY --from=$name /launcher, built for linux/${row[image]}: the stub of ${row[tarball]}"
    done
    # The stub in its container, started from /: /bin/sh is busybox, the launch.sh beside the stub
    # says where it runs.
    printf 'echo "launch.sh ran in $(pwd)"\n' >"$scratch/podman/launch.sh"
    ran=$(podman_run --workdir / -v /bin/busybox:/bin/sh:ro -v "$scratch/podman/launch.sh:/app/launch.sh:ro" \
        "localhost/launcher-app:$host" /app/app 2>&1) || fail "podman run: $ran"
    [[ $ran == "launch.sh ran in /app" ]] || fail "podman run printed '$ran'"
    echo "container: podman run of /app/app from /, busybox as /bin/sh: $ran"
    echo "container: index $index over $(wc -l <<<"$platforms") platforms; oci/ $(du -sb "$layout" | cut -f1) bytes, ${archive##*/} $(wc -c <"$archive") bytes"
    ;;
interrupted)
    into=$scratch/interrupted
    rm -rf "$into"
    mkdir -p "$into"
    release() { cmake -DSOURCE_DIR="$one" -DBUILD_DIR="$one/build/signed" -DDIST_DIR="$into/dist" \
        -DEPOCH="$epoch" -P "$source/packaging/release/dist.cmake"; }
    whole() { # what a user finds: a release whose every sum matches, or none
        [[ ! -e $into/dist ]] || (cd "$into/dist" && sha256sum -c --quiet SHA256SUMS) ||
            fail "after $1, $into/dist is not a whole release: $(ls "$into/dist" | head -5)"
    }
    release >"$into.log" 2>&1 || fail "the first release failed: $(tail -5 "$into.log")"
    # Killed with its whole process group, as a terminal's interrupt or a CI timeout does.
    for delay in 1 4 8 12 16; do
        setsid bash -c "$(declare -f release); $(declare -p one source into epoch); release" >/dev/null 2>&1 &
        sleep "$delay"
        kill -KILL -- "-$!" 2>/dev/null || true
        wait "$!" 2>/dev/null || true
        whole "a kill after $delay s"
        echo "interrupted: killed after $delay s: $([[ -d $into/dist ]] && echo "the last release is whole" || echo "no release")"
    done
    release >"$into.log" 2>&1 || fail "a release after the interruptions failed: $(tail -5 "$into.log")"
    whole "a rerun"
    # Two at once: the second stops, saying so, and the first is not disturbed.
    release >"$into.first.log" 2>&1 &
    first=$!
    sleep 1
    if said=$(release 2>&1); then
        fail "a second release ran beside the first"
    fi
    wait "$first" || fail "the first release failed beside a second: $(tail -5 "$into.first.log")"
    whole "two at once"
    said=$(tr -s ' \n' ' ' <<<"$said")
    [[ $said == *"another release is being made"* ]] || fail "the second release stopped without saying why: $said"
    echo "interrupted: a rerun succeeds; a second release at once stops: ${said#*(message): }"
    ;;
settings)
    # setting | bad value; each configure must stop before anything is built, naming the setting.
    while IFS='|' read -r name value; do
        value=${value//\\n/$'\n'}
        dir=$scratch/settings
        rm -rf "$dir"
        if said=$(cmake -S "$source" -B "$dir" "-D$name=$value" 2>&1); then
            fail "configure accepted $name='$value'"
        fi
        said=$(tr -s ' \n' ' ' <<<"$said")
        [[ $said == *"launcher: $name "* ]] || fail "configure refused $name='$value' without naming it: $said"
        ! compgen -G "$dir/CMakeFiles/[0-9]*" >/dev/null || fail "configure looked for compilers before refusing $name"
        echo "settings: $name='${value//$'\n'/\\n}' refused: ${said#*CMake Error at }" | sed 's/ Call Stack.*//'
    done <<'EOF'
LAUNCHER_MAINTAINER|the authors <authors@example.org>; and others
LAUNCHER_MAINTAINER|the authors\n<authors@example.org>
LAUNCHER_MAINTAINER|authors@example.org
LAUNCHER_HOMEPAGE|javascript:alert(1)
LAUNCHER_HOMEPAGE|https://example.org/a page
LAUNCHER_HOMEPAGE|https://example.org/;x
LAUNCHER_RELEASE_URL|ftp://example.org/release
LAUNCHER_IMAGE|Registry.example/Launcher
LAUNCHER_IMAGE|registry.example/launcher:1.0.0
LAUNCHER_ARCH|nonsense
EOF
    ;;
licence)
    unlabelled=$(git -C "$source" ls-files -c -o --exclude-standard | grep -vE '\.(md|json|txt)$|^LICENSE$' |
        while read -r file; do
            [[ ! -e $source/$file ]] || head -n 3 "$source/$file" | grep -q 'SPDX-License-Identifier: MIT' || echo "$file"
        done)
    [[ -z $unlabelled ]] || fail "no SPDX-License-Identifier line in: $unlabelled"
    echo "every source, script and build file carries SPDX-License-Identifier: MIT"
    ;;
readme)
    readme=$source/README.md
    mapfile -t lines < <(sed -n 's/^sudo apt-get install -y //p' "$readme")
    groups=(build test release cross)
    ((${#lines[@]} == ${#groups[@]})) || fail "the README has ${#lines[@]} install lines, not ${#groups[@]}"
    i=0
    for group in "${groups[@]}"; do
        wanted=$(table -DLAUNCHER_PRINT=packages-$group | tr '\n' ' ')
        # The foreign rows' packages depend on the release, so the README asks the table.
        [[ $group == cross ]] && wanted='$(cmake -DLAUNCHER_PRINT=packages-cross -P cmake/architectures.cmake) '
        [[ "${lines[i]} " == "$wanted" ]] || fail "the README's $group line is '${lines[i]}', the table says '$wanted'"
        i=$((i + 1))
    done
    # The sizes are those of the release's Debian, whose compilers and musl made them.
    this=$(. /etc/os-release && echo "$VERSION_ID")
    checked=""
    [[ $this == "${facts[debian]}" ]] || checked=" none (the README gives Debian ${facts[debian]}'s, this is Debian $this)"
    for arch in $built; do
        [[ $this == "${facts[debian]}" ]] || break
        stub=$build/arch/$arch/launcher
        [[ $arch == "$host" ]] && stub=$build/launcher
        [[ -f $stub ]] || continue
        size=$(sed -n "s/^| $arch | \([0-9,]*\) |.*/\1/p" "$readme" | tr -d ,)
        [[ $size == "$(wc -c <"$stub")" ]] || fail "the README gives $arch ${size:-no} bytes, the stub has $(wc -c <"$stub")"
        checked+=" $arch"
    done
    [[ -n $checked ]] || fail "no built stub to check the README's sizes against"
    prefix=$scratch/readme-prefix
    rm -rf "$prefix"
    cmake --install "$build" --prefix "$prefix" >/dev/null
    for target in $(grep -o '](\([^)#:]*\))' "$readme" | sed 's/^](\(.*\))$/\1/' | sort -u); do
        [[ -e $prefix/share/doc/launcher/$target ]] || fail "the README links to $target, which does not ship beside it"
    done
    echo "readme: the install lines are the table's; the sizes of$checked are the stubs'; every link ships"
    ;;
esac
