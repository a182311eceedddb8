# SPDX-License-Identifier: MIT
# The checks of the CMake and pkg-config package (sourced by ../check.sh): projects that find
# their stub in unpacked packages, and examples/bundle and examples/bundle-meson by every route.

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
    say "bundle, $route: $printed"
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

# Unpacks the .debs of the given architectures into one new root.
unpack_debs() { # root, arch...
    local into=$1 arch
    local -A row
    shift
    rm -rf "$into"
    mkdir -p "$into"
    for arch; do
        row_into row "$arch"
        dpkg-deb -x "$(release_dir)/${row[deb]}" "$into"
    done
}

# In the root that coinstall unpacked every .deb into, and in roots of this machine's .deb with
# and without armhf's, projects with and without a compiler, native and cross-built for armhf,
# find their own stub or fail saying what to set; examples/bundle, as it stands, bundles from
# them natively and for armhf.
check find-package --requires release --requires unpacked
check_find_package() {
    local root armhf_stub
    local -A armhf
    root=$(unpacked_root)
    [[ -d $root/usr/lib ]] || fail "no unpacked root at $root"
    row_into armhf armhf
    armhf_stub=/usr/${armhf[multiarch_stubdir]}/launcher
    unpack_debs "$scratch/root-pair" "$host" armhf
    unpack_debs "$scratch/root-host" "$host"
    finds_stubs
    inspect elf-matches "$root$armhf_stub" "${armhf[elf]}" || fail "$armhf_stub is not an armhf executable"
    # examples/bundle, a project with no compiler, as it stands.
    check_bundle deb -DCMAKE_PREFIX_PATH="$root/usr"
    install_bundle "$scratch/bundle-deb-armhf" --toolchain "$scratch/armhf-root-pair.cmake"
    cmp -s "$scratch/bundle-deb-armhf/app/hello-app/hello-app" "$scratch/root-pair$armhf_stub" ||
        fail "the armhf bundle holds no armhf stub"
    say "bundle, cross-built for armhf with no compiler against the unpacked armhf .deb: the armhf stub"
}

# What each project finds, in the unpacked roots (root: every .deb; root-pair: this machine's
# and armhf's; root-host: this machine's alone).
finds_stubs() {
    local each languages in toolchain extra expected found args
    local -A host_row armhf
    row_into host_row "$host"
    row_into armhf armhf
    for each in root root-pair root-host; do
        armhf_toolchain "$scratch/armhf-cc-$each.cmake" "$scratch/$each" with-compiler
        armhf_toolchain "$scratch/armhf-$each.cmake" "$scratch/$each" no-compiler
    done
    # languages | root | toolchain | extra argument | what it must find, or the error it says
    while IFS='|' read -r languages in toolchain extra expected; do
        args=()
        [[ $in != root || -n $toolchain ]] || args+=(-DCMAKE_PREFIX_PATH="$(unpacked_root)/usr")
        [[ -z $toolchain ]] || args+=(--toolchain "$scratch/$toolchain-$in.cmake")
        [[ -z $extra ]] || args+=("$extra")
        found=$(find_stub "$languages" "$scratch/find-$languages-$in-$toolchain${extra:+-arch}" "${args[@]}") || true
        case $expected in
        native) expected=$(unpacked_root)/usr/${host_row[multiarch_stubdir]}/launcher ;;
        armhf) expected=$scratch/$in/usr/${armhf[multiarch_stubdir]}/launcher ;;
        esac
        [[ $found == "$expected" || ($expected != /* && $found == *"$expected"*) ]] ||
            fail "LANGUAGES $languages in $in ${toolchain:-natively} $extra: found '$found', not '$expected'"
        found=${found#*Reason given by package: }
        found=${found%% -- Configuring incomplete*}
        say "find_package, LANGUAGES $languages, ${toolchain:-native}${extra:+ $extra} in $in: ${found#"$scratch/"}"
    done <<EOF
C|root|||native
NONE|root|||native
C|root|armhf-cc||armhf
NONE|root|armhf||set LAUNCHER_ARCH to the Debian name of one of those installed
NONE|root|armhf|-DLAUNCHER_ARCH=armhf|armhf
NONE|root-pair|armhf||armhf
NONE|root-host|armhf||no stub of the processor ${armhf[cpu]} is installed
EOF
}

# examples/bundle against the installed package.
check bundle-installed --lock install-tree
check_bundle_installed() {
    install_build "$scratch/bundle-prefix"
    check_bundle installed -DCMAKE_PREFIX_PATH="$scratch/bundle-prefix"
}

# examples/bundle from the source tree, with no -Werror and no unprefixed cache entry of ours.
check bundle-source
check_bundle_source() {
    local dir=$scratch/bundle-source/build ours strays
    check_bundle source -DLAUNCHER_SOURCE_DIR="$source" -DCMAKE_BUILD_TYPE=Release
    ours=$(jq -r '.[] | select(.file | endswith("/launcher/launcher.cpp")) | .command // (.arguments | join(" "))' \
        "$dir/compile_commands.json")
    [[ -n $ours ]] || fail "no compile command for the launcher"
    [[ $ours != *-Werror* ]] || fail "a bundling project compiles the launcher with -Werror: $ours"
    # Ours are launcher_ or LAUNCHER_ entries; the rest are CMake's own, its modules' and the
    # bundling project's. The cache's entries are asked of CMake's file API, which a configure
    # answers once asked.
    mkdir -p "$dir/.cmake/api/v1/query"
    : >"$dir/.cmake/api/v1/query/cache-v2"
    cmake "$dir" >>"$scratch/bundle-source.log" 2>&1 || fail "reconfigure: $(tail -5 "$scratch/bundle-source.log")"
    strays=$(jq -r '.entries[].name' "$dir"/.cmake/api/v1/reply/cache-v2-*.json |
        grep -vE '^(launcher_|LAUNCHER_|CMAKE_|_CMAKE_|_GNUInstallDirs_|FETCHCONTENT_|hello_bundle_)' || true)
    [[ -z $strays ]] || fail "the bundling project's cache holds entries of ours: $strays"
    say "bundled from source: no -Werror, no unprefixed cache entry"
}

# examples/bundle-meson against the installed package, found by pkg-config.
check bundle-meson --lock install-tree
check_bundle_meson() {
    local prefix=$scratch/meson-prefix dir=$scratch/bundle-meson
    local -A host_row
    row_into host_row "$host"
    rm -rf "$dir"
    install_build "$prefix"
    PKG_CONFIG_PATH=$prefix/${host_row[archive_libdir]}/pkgconfig meson setup "$dir/build" \
        "$source/examples/bundle-meson" --prefix "$dir/app" >"$dir.log" 2>&1 ||
        fail "meson setup: $(tail -5 "$dir.log")"
    meson install -C "$dir/build" >>"$dir.log" 2>&1 || fail "meson install: $(tail -5 "$dir.log")"
    start_app meson "$dir"
}

# examples/bundle from the source tree, cross-built for armhf by a toolchain file of its own:
# the launcher it bundles is armhf's, static.
check bundle-cross --every-row
check_bundle_cross() {
    local dir=$scratch/bundle-cross stub
    local -A armhf
    row_into armhf armhf
    rm -rf "$dir"
    mkdir -p "$dir"
    armhf_toolchain "$dir/armhf.cmake" "/usr/${armhf[gnu]}" with-compiler
    (cmake -S "$source/examples/bundle" -B "$dir/build" --toolchain "$dir/armhf.cmake" \
        -DLAUNCHER_SOURCE_DIR="$source" -DCMAKE_BUILD_TYPE=Release &&
        cmake --build "$dir/build" && cmake --install "$dir/build" --prefix "$dir/app") \
        >"$dir.log" 2>&1 || fail "$(tail -5 "$dir.log")"
    stub=$dir/app/hello-app/hello-app
    inspect elf-matches "$stub" "${armhf[elf]}" || fail "the bundled $stub is not armhf's"
    [[ $(readelf -lW "$stub") != *INTERP* ]] || fail "the bundled $stub has an interpreter"
    say "bundle, cross-built for armhf: the bundled stub is a static armhf executable"
}
