#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# packaging.sh CASE SOURCE BUILD SCRATCH VERSION
# packaging.sh --list
#
# What users take away, checked from outside, one CASE a ctest case (label packaging). SOURCE is
# the source tree, BUILD its configured release build, SCRATCH a directory of this script's own,
# VERSION the project's.
#   make            the fixture: the release (every architecture's packages) and a glibc build,
#                   from two copies of the source at different paths, the second under umask 077
#   reproducible    both copies gave the same packages and executables, byte for byte
#   lintian         no tag from lintian for any .deb but those overridden, each with its reason
#   rpm             every .rpm passes rpmlint (with the project's rpmlintrc), unpacks with
#                   rpm2cpio, holds its row's stub mode 0755, and the native one runs from there
#   coinstall       every .deb unpacks into one root; no two write different bytes to one path
#   find-package    in that root, a native and an armhf cross build find their own stub
#   install         `cmake --install` puts exactly its install_manifest.txt in place, as every
#                   archive holds it, and pkg-config names the installed stub
#   bare            with nothing but the toolchain the demo builds; the tests name what is missing
#   bundle-installed, bundle-source   examples/bundle against the installed package, and from
#                   the source tree (with no -Werror and no unprefixed cache entry of ours)
#   bundle-meson    examples/bundle-meson against the installed package, found by pkg-config
#   bundle-cross    examples/bundle from the source tree, cross-built for armhf by a toolchain
#                   file of its own: the launcher it bundles is armhf's
#   glibc-refuses   a glibc build makes no packages, and says why
#   presets         the aarch64 presets still build, package and test, and give the same bytes
#   licence         every source, script and build file carries its SPDX line
#   readme          the README's install lines name every architecture's packages
set -euo pipefail

cases="make reproducible lintian rpm coinstall find-package install bare bundle-installed \
bundle-source bundle-meson bundle-cross glibc-refuses presets licence readme"
if [[ $# -eq 1 && $1 == --list ]]; then
    echo "$cases"
    exit 0
fi
if [[ $# -ne 5 || " $cases " != *" $1 "* ]]; then
    echo "usage: packaging.sh CASE SOURCE BUILD SCRATCH VERSION; CASE is one of: $cases" >&2
    exit 2
fi
case=$1 source=$2 build=$3 scratch=$4 version=$5
for dir in "$source" "$build"; do
    [[ -d $dir ]] || { echo "packaging.sh: no directory $dir" >&2; exit 2; }
done
mkdir -p "$scratch"

fail() {
    echo "packaging.sh $case: $*" >&2
    exit 1
}

one=$scratch/one
two=$scratch/a/longer/path/two
dist=$one/build/dist
root=$scratch/root

# The working tree as git sees it (tracked and new files, not the ignored build/), copied.
copy_source() {
    rm -rf "$1"
    mkdir -p "$1"
    git -C "$source" ls-files -z -c -o --exclude-standard |
        (cd "$source" && tar --null --ignore-failed-read -T - -cf -) | tar -C "$1" -xf -
}

# Writes and configures a project that finds the launcher and records the stub it found.
find_stub() { # build directory, then configure arguments; prints the stub's path
    local dir=$1
    shift
    mkdir -p "$scratch/consumer"
    cat >"$scratch/consumer/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(consumer LANGUAGES C)
find_package(launcher 1.0 REQUIRED)
file(GENERATE OUTPUT stub.txt CONTENT "$<TARGET_FILE:launcher::launcher>")
EOF
    cmake -S "$scratch/consumer" -B "$dir" "$@" >"$dir.log" 2>&1 || fail "configure: $(tail -5 "$dir.log")"
    cat "$dir/stub.txt"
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

check_bundle() { # route, then configure arguments
    local route=$1 dir=$scratch/bundle-$1
    shift
    rm -rf "$dir"
    cmake -S "$source/examples/bundle" -B "$dir/build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" \
        >"$dir.log" 2>&1 || fail "configure: $(tail -5 "$dir.log")"
    cmake --build "$dir/build" >>"$dir.log" 2>&1 || fail "build: $(tail -5 "$dir.log")"
    cmake --install "$dir/build" --prefix "$dir/app" >/dev/null
    start_app "$route" "$dir"
}

case $case in
make)
    epoch=$(git -C "$source" log -1 --format=%ct) || fail "$source is not a git checkout"
    export SOURCE_DATE_EPOCH=$epoch
    rm -rf "$scratch/a"
    for tree in "$one" "$two"; do
        copy_source "$tree"
        (
            cd "$tree"
            [[ $tree == "$two" ]] && umask 077
            cmake --preset release -DLAUNCHER_BUILD_TESTS=OFF -DLAUNCHER_BUILD_BENCH=OFF
            cmake --build --preset dist
            cmake --preset glibc -DLAUNCHER_BUILD_TESTS=OFF -DLAUNCHER_BUILD_BENCH=OFF
            cmake --build --preset glibc --target launcher
        ) >"$tree.log" 2>&1 || fail "building in $tree failed: $(tail -20 "$tree.log")"
    done
    (cd "$dist" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not match"
    echo "made $(ls "$dist" | wc -l) files in $dist"
    ;;
reproducible)
    diff -r "$dist" "$two/build/dist" || fail "the release directories of the two copies differ"
    for file in "$dist"/* "$one"/build/release/arch/*/launcher "$one/build/glibc/launcher"; do
        cmp "$file" "$two${file#"$one"}" || fail "$file differs between the copies"
        echo "reproducible: ${file#"$one/"}, $(wc -c <"$file") bytes, sha256 $(sha256sum "$file" | cut -d' ' -f1)"
    done
    ;;
lintian)
    quiet() { grep -v -e '^N:' -e 'running with root privileges' || true; }
    for deb in "$dist"/*.deb; do
        lint=$(lintian --fail-on error,warning,info,pedantic -EvIL +pedantic "$deb" 2>&1 | quiet) ||
            fail "lintian on ${deb##*/}: $lint"
        [[ -z $lint ]] || fail "lintian on ${deb##*/}: $lint"
        overrides=$(lintian --fail-on none -EvIL +pedantic --show-overrides "$deb" 2>&1 | quiet)
        echo "lintian, ${deb##*/}: no tags; overridden: ${overrides//$'\n'/; }"
    done
    ;;
rpm)
    host=$(dpkg --print-architecture)
    while read -r arch _ _ _ name class order machine _; do
        rpm=$dist/launcher-$version-1.$name.rpm
        [[ -f $rpm ]] || fail "no ${rpm##*/} for $arch"
        lint=$(rpmlint -r "$source/cmake/rpmlintrc" "$rpm" 2>&1) || fail "rpmlint on ${rpm##*/}: $lint"
        [[ $lint == *" 0 errors, 0 warnings"* ]] || fail "rpmlint on ${rpm##*/}: $lint"
        odd=$(rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm" |
            awk '$1 !~ /^(drwxr-xr-x|-rwxr-xr-x|-rw-r--r--)$/')
        [[ -z $odd ]] || fail "${rpm##*/} has entries of other modes: $odd"
        unpacked=$scratch/rpm-$arch
        rm -rf "$unpacked"
        mkdir -p "$unpacked"
        (cd "$unpacked" && rpm2cpio "$rpm" | cpio -idm --quiet) || fail "cannot unpack ${rpm##*/}"
        stub=$unpacked/usr/libexec/launcher/launcher
        endian=little
        [[ $order == MSB ]] && endian=big
        found=$(od -An -tu2 -j18 -N2 --endian=$endian "$stub" | tr -d ' ')
        [[ $found == "$machine" ]] || fail "${rpm##*/} holds a stub of machine $found, not $machine"
        libdir=$(rpm --target="$name" --eval '%{_libdir}')
        for file in "$libdir/pkgconfig/launcher.pc" "$libdir/cmake/launcher/launcherConfig.cmake" \
            /usr/share/licenses/launcher/LICENSE /usr/share/man/man1/launcher.1.gz; do
            [[ -f $unpacked$file ]] || fail "${rpm##*/} has no $file"
        done
        ran=""
        if [[ $arch == "$host" ]]; then
            echo 'echo "ran in $(pwd -P)"' >"$unpacked/usr/libexec/launcher/launch.sh"
            ran=$(cd / && "$stub")
            [[ $ran == "ran in $unpacked/usr/libexec/launcher" ]] || fail "the unpacked stub printed '$ran'"
            ran="; $ran"
        fi
        echo "rpm: ${rpm##*/}, $(wc -c <"$rpm") bytes, sha256 $(sha256sum "$rpm" | cut -d' ' -f1), machine $found$ran"
        echo "rpmlint: $(rpmlint "$rpm" 2>&1 | grep -E '^launcher' | tr '\n' ';')"
    done < <(cmake -DLAUNCHER_PRINT=rows -P "$source/cmake/architectures.cmake")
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
    native=$(find_stub "$scratch/find-native" -DCMAKE_PREFIX_PATH="$root/usr")
    cat >"$scratch/armhf.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_FIND_ROOT_PATH "$root")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
    cross=$(find_stub "$scratch/find-armhf" --toolchain "$scratch/armhf.cmake")
    host=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
    [[ $native == "$root/usr/lib/$host/launcher/launcher" ]] || fail "the native build found $native"
    [[ $cross == "$root/usr/lib/arm-linux-gnueabihf/launcher/launcher" ]] ||
        fail "the armhf build found $cross"
    readelf -h "$cross" | grep -q 'hard-float ABI' || fail "$cross is not an armhf executable"
    echo "find_package: native ${native#"$root"}, armhf ${cross#"$root"}"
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
    stub=$prefix/libexec/launcher/launcher
    [[ $(stat -c %a "$stub") == 755 ]] || fail "the stub is installed mode $(stat -c %a "$stub")"
    for tarball in "$scratch"/one/build/dist/*.tar.gz; do
        [[ -f $tarball ]] || fail "no archives in $scratch/one/build/dist (run the make case first)"
        held=$(tar -tzf "$tarball" | grep -v '/$' | sed 's|^[^/]*/||' | sort)
        [[ $held == "$listed" ]] || fail "${tarball##*/} holds other files than the install:
$(diff <(echo "$listed") <(echo "$held"))"
    done
    found=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --variable=launcher launcher)
    [[ -x $found && $(realpath "$found") == "$stub" ]] || fail "pkg-config names '$found'"
    echo "install: $(wc -l <<<"$listed") files as install_manifest.txt lists them, as every archive holds them; pkg-config: $found"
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
    PKG_CONFIG_PATH=$prefix/lib/pkgconfig meson setup "$dir/build" "$source/examples/bundle-meson" \
        --prefix "$dir/app" >"$dir.log" 2>&1 || fail "meson setup: $(tail -5 "$dir.log")"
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
    cat >"$dir/armhf.cmake" <<'EOF'
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
EOF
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
    for file in launcher launcher_${version}_arm64.deb launcher-${version}-linux-aarch64.tar.gz; do
        cmp "$one/build/aarch64/$file" "$one/build/release/arch/arm64/$file" ||
            fail "the aarch64 preset's $file differs from the release's"
    done
    echo "aarch64 presets: the same stub and packages as the release's arm64; $(grep -E 'tests passed' "$scratch/presets.log")"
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
    named=" $(sed -n 's/^sudo apt-get install -y //p' "$source/README.md" | tr '\n' ' ') "
    missing=""
    for package in $(cmake -DLAUNCHER_PRINT=packages -P "$source/cmake/architectures.cmake"); do
        [[ $named == *" $package "* ]] || missing+=" $package"
    done
    [[ -z $missing ]] || fail "the README's install lines lack:$missing"
    echo "the README's install lines name every architecture's packages"
    ;;
esac
