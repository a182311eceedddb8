#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# boot.sh KEY=VALUE...
#
# Boots one of Debian's kernels under qemu-system with a throwaway initramfs that holds the stub
# under test, Debian's busybox-static and cases.sh as /init, and reads the cases' results from
# the console. The keys (tests/CMakeLists.txt gives them from the kernel table):
#   arch      the row under test            stub     the stub to boot with
#   images    the kernel image package and its version, PACKAGE=VERSION, then the same for older
#             versions that apt has, comma-separated: the first that is cached or fetched boots
#   busybox   the version of busybox-static
#   debarch   the Debian architecture of kernel and busybox
#   qemu      qemu-system-<qemu>            machine, cpu, memory, console, append, dtb: how to boot
#   cache     where fetched packages are kept, one directory per package and version (default:
#             launcher-kernels in the user's cache directory)
#   work      a scratch directory of this case's own
#   variant   the name of the variant of the stub booted, if it is one (for the report)
#   expect    pass (every case passes); fail (the stub cannot start: it is not for this kernel);
#             or fail-above-4k (a stub linked for 4 KiB pages: pass on a kernel of 4 KiB pages,
#             fail on one whose pages are larger)
#   qemu_package  the Debian package that brings qemu-system-<qemu>
#   limit     seconds the boot may take until its cases are done
# Packages come from this machine's own apt sources, by apt-get download, which checks them
# against the signed archive. A missing package or emulator skips (status 77), or fails under
# LAUNCHER_TESTS_FAIL_SKIPS=1, naming the package.
set -euo pipefail
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")

fail() {
    echo "boot.sh: $*" >&2
    exit 1
}
missing() { # what is missing, and the package that brings it
    if [[ ${LAUNCHER_TESTS_FAIL_SKIPS-} == 1 ]]; then fail "$1 (Debian package $2)"; fi
    echo "boot.sh: skipped: $1 (Debian package $2)" >&2
    exit 77
}

declare -A key=([append]="" [dtb]="" [variant]="" [expect]=pass [limit]=300 [qemu_package]=qemu-system
    [cache]=${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/launcher-kernels)
for pair; do
    [[ $pair == *=* ]] || fail "arguments are KEY=VALUE, not '$pair'"
    key[${pair%%=*}]=${pair#*=}
done
for name in arch stub images busybox debarch qemu machine cpu memory console cache work; do
    [[ -n ${key[$name]-} ]] || fail "no $name= given"
done
[[ ${key[expect]} == @(pass|fail|fail-above-4k) ]] || fail "expect= is pass, fail or fail-above-4k, not '${key[expect]}'"
[[ -f ${key[stub]} ]] || fail "no stub ${key[stub]}"
emulator=/usr/bin/qemu-system-${key[qemu]}
[[ -x $emulator ]] || missing "no $emulator" "${key[qemu_package]}"

# fetch PACKAGE VERSION: the package of debarch unpacked into the cache, fetched once a version;
# prints its directory, or fails with apt's words.
fetch() {
    local tmp package=$1:${key[debarch]} dir=${key[cache]}/$1_${2//:/%3a}_${key[debarch]}
    if [[ ! -d $dir ]]; then
        mkdir -p "${key[cache]}"
        tmp=$(mktemp -d "${key[cache]}/.fetch.XXXXXX")
        if ! (cd "$tmp" && apt-get download -q "$package=$2" >download.log 2>&1); then
            grep -E '^E: ' "$tmp/download.log" | tail -n 1
            rm -rf "$tmp"
            return 1
        fi
        # What a boot reads: the kernel, its config and the device trees, not the modules.
        mkdir "$tmp/root"
        dpkg-deb --fsys-tarfile "$tmp"/*.deb |
            tar -x -C "$tmp/root" --exclude './lib/modules' \
                --exclude './usr/lib/modules' --exclude './usr/share'

        # Another case may have fetched it meanwhile: either copy is the same.
        mv -T "$tmp/root" "$dir" 2>/dev/null || true
        rm -rf "$tmp"
    fi
    echo "$dir"
}

# The newest kernel image that the cache holds or apt fetches.
for candidate in ${key[images]//,/ }; do
    image=${candidate%%=*} version=${candidate#*=}
    kernel=$(fetch "$image" "$version") && break
    said=$kernel kernel=""
done
if [[ -z $kernel && $said == *" 404 "* ]]; then
    # The archive lists it, and the mirror this machine uses serves no file of it: nothing here can
    # fetch it, and nothing of ours is at fault, so it skips under LAUNCHER_TESTS_FAIL_SKIPS too.
    echo "boot.sh: skipped: this machine's mirror serves no file of ${key[images]}: $said" >&2
    exit 77
fi
[[ -n $kernel ]] || missing "apt-get download of ${key[images]} failed: $said" "$image:${key[debarch]}"
busybox=$(fetch busybox-static "${key[busybox]}") ||
    missing "apt-get download busybox-static=${key[busybox]} failed: $busybox" "busybox-static:${key[debarch]}"
vmlinuz=$(find "$kernel/boot" -name 'vmlinu[xz]-*' | head -n 1)
config=$(find "$kernel/boot" -name 'config-*' | head -n 1)
[[ -f $vmlinuz && -f $config ]] || fail "$image holds no kernel and config in /boot"
release=${vmlinuz##*/vmlinu?-}
pages=$(sed -nE 's/^CONFIG_(ARM64_|PPC_|PAGE_SIZE_)?([0-9]+)K(B)?(_PAGES)?=y$/\2/p' "$config" | head -n 1)
pages=${pages:-4}

# The initramfs: /init, busybox and the stub, owned by root, as an uncompressed newc archive.
work=${key[work]}
rm -rf "$work"
mkdir -p "$work/root/bin"
cp "$here/cases.sh" "$work/root/init"
cp "$(find "$busybox" -path "*/bin/busybox" -type f | head -n 1)" "$work/root/bin/busybox"
cp "${key[stub]}" "$work/root/launcher"
chmod 755 "$work/root/init" "$work/root/bin/busybox" "$work/root/launcher"
(cd "$work/root" && find . | LC_ALL=C sort | cpio -o -H newc -R 0:0 --quiet) >"$work/initrd"

boot=("$emulator" -machine "${key[machine]}" -m "${key[memory]}" -nographic -monitor none
    -no-reboot -kernel "$vmlinuz" -initrd "$work/initrd"
    -append "console=${key[console]} quiet panic=-1 ${key[append]}")
[[ ${key[cpu]} == - ]] || boot+=(-cpu "${key[cpu]}")
if [[ -n ${key[dtb]} ]]; then
    dtb=$(find "$kernel/usr/lib" -name "${key[dtb]}" | head -n 1)
    [[ -f $dtb ]] || fail "$image holds no device tree ${key[dtb]}"
    boot+=(-dtb "$dtb")
fi
what="${key[arch]}${key[variant]:+ ${key[variant]}} stub on $image $version (${pages} KiB pages, ${key[machine]}, ${key[cpu]})"
# The guest powers off once its cases are done. A board whose power-off qemu does not always
# carry out (the Raspberry Pi's, through its watchdog) is stopped a few seconds after the last
# line instead.
start=$SECONDS
"${boot[@]}" </dev/null >"$work/console.log" 2>&1 &
qemu=$! finished=""
while kill -0 "$qemu" 2>/dev/null; do
    if [[ -z $finished ]] && grep -aq '^launcher-cases done' "$work/console.log"; then
        finished=$SECONDS
    fi
    if [[ -n $finished ]] && ((SECONDS - finished >= 5)); then
        kill "$qemu"
    elif ((SECONDS - start >= ${key[limit]})); then
        kill "$qemu"
        fail "$what: the cases did not finish within ${key[limit]} s: $(tail -5 "$work/console.log")"
    fi
    sleep 0.2
done
status=0
wait "$qemu" || status=$?
seconds=$((${finished:-$SECONDS} - start))
# A firmware's escape sequences may stand before the first line.
tr -d '\r' <"$work/console.log" | grep -ao 'launcher-case.*' >"$work/results" || true
grep -qx 'launcher-cases done' "$work/results" ||
    fail "$what: the cases did not finish (qemu status $status): $(tail -15 "$work/console.log")"
passed=$(grep -c ' pass$' "$work/results" || true)
failed=$(grep ' FAIL: ' "$work/results" || true)
expect=${key[expect]}
if [[ $expect == fail-above-4k ]]; then
    expect=pass
    ((pages == 4)) || expect=fail
fi
line="[ kernel ] ${key[arch]}${key[variant]:+ ${key[variant]}} stub: $image $version, $pages KiB pages, ${key[machine]} ${key[cpu]}"
if [[ $expect == pass ]]; then
    [[ -z $failed ]] || fail "$what: $failed"
    echo "$line: $passed cases passed in $seconds s"
else
    refused=$(grep '^launcher-case start FAIL: ' "$work/results" || true)
    [[ -n $refused ]] || fail "$what: the stub started, though it was not made for this kernel"
    echo "$line: refused, as it must (${refused#launcher-case }) in $seconds s"
fi
