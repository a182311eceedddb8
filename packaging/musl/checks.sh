# SPDX-License-Identifier: MIT
# The check of the musl that the release builds from Debian's source (sourced by ../check.sh).

# The rows whose musl is built from Debian's source link that musl, at this machine's musl-dev
# version, and ship its notice; a row built for an older ARM links nothing built for a newer
# one; a foreign row whose musl Debian ships, built so too, runs on its oldest CPU, and is set
# beside the stub linked against musl-dev.
check musl-source --requires release
check_musl_source() {
    local arch candidate foreign=""
    local -A row
    for arch in $built; do
        row_into row "$arch"
        [[ ${row[musl_source]} == FALSE ]] || links_musl_from_source "$arch"
        [[ ! ${row[own]} =~ -march=armv([0-9]+) ]] || claims_at_most_armv "$arch" "${BASH_REMATCH[1]}"
    done
    for candidate in $built; do
        row_into row "$candidate"
        if [[ $candidate != "$host" && ${row[musl_source]} == FALSE ]]; then foreign=$candidate && break; fi
    done
    [[ -n $foreign ]] || fail "no foreign row links Debian's musl-dev here"
    builds_from_source_and_runs "$foreign"
}

# The row's stub linked the musl the release built, of this machine's musl-dev version, and its
# archive ships the notice of that musl's source.
links_musl_from_source() { # arch
    local root musl line linked=""
    local -A row
    row_into row "$1"
    root=$(release_build)/musl/$1
    musl=$(dpkg-query -W -f='${Version}' "musl-dev:$host")
    [[ $(cat "$root/version") == "$musl" ]] || fail "the $1 musl is $(cat "$root/version"), not $musl"
    # The linker names the archive as it found it on the search path, lib/./libc.a.
    while IFS= read -r line; do
        [[ $line == "$root/lib/"*"libc.a("* ]] && { linked=$line; break; }
    done <"$(release_build)/arch/$1/launcher.map"
    [[ -n $linked ]] || fail "the $1 stub was not linked against $root/lib/libc.a"
    tar -xzOf "$(release_dir)/${row[archive]}" "${row[archive]%.tar.gz}/share/doc/launcher/copyright.musl" |
        cmp -s - "$root/copyright" || fail "${row[archive]} does not carry the notice of the musl source it was built from"
    say "$1 links Debian's musl $musl built from its source, and ships its notice"
}

# A row built for an older ARM than Debian's holds nothing built for a newer one: the CPU
# architecture that the link's objects claim, together, is at most the row's own.
claims_at_most_armv() { # arch, the ARM architecture version it is built for
    local link claimed
    link=$(release_build)/arch/$1/launcher
    claimed=$(readelf -A "$link.unstripped" | sed -n 's/^ *Tag_CPU_arch: v\([0-9]*\).*/\1/p')
    [[ -n $claimed ]] && ((claimed <= $2)) || fail "the $1 link is for ARMv${claimed:-?}, not ARMv$2 or older"
    say "the $1 link claims Tag_CPU_arch v$claimed ($(readelf -A "$link" | sed -n 's/^ *Tag_FP_arch: //p'))"
}

# A row whose musl Debian ships, built from the source as well: the same version, a static stub
# of the row that runs on its oldest CPU, beside the one linked against musl-dev.
builds_from_source_and_runs() { # arch
    local dir=$scratch/musl-source-$1 stub packaged ran same
    local -A row
    row_into row "$1"
    rm -rf "$dir"
    cmake -DARCH="$1" -DROOT="$dir/musl" -P "$source/packaging/musl/musl.cmake" >"$dir.log" 2>&1 ||
        fail "musl for $1: $(tail -5 "$dir.log")"
    cmake -S "$(release_source)" -B "$dir/build" --toolchain "$(release_source)/cmake/cross.cmake" \
        -DLAUNCHER_ARCH="$1" -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_LIBC=musl -DLAUNCHER_BUILD_TESTS=OFF \
        -DLAUNCHER_BUILD_BENCH=OFF -DLAUNCHER_MUSL_ROOT="$dir/musl" >>"$dir.log" 2>&1 &&
        cmake --build "$dir/build" --target launcher >>"$dir.log" 2>&1 || fail "launcher for $1: $(tail -5 "$dir.log")"
    stub=$dir/build/launcher packaged=$(release_build)/arch/$1/launcher
    inspect elf-matches "$stub" "${row[elf]}" && [[ $(readelf -lW "$stub") != *INTERP* ]] ||
        fail "$stub is no static $1 executable"
    mkdir -p "$dir/app"
    cp "$stub" "$dir/app/app"
    echo 'echo "ran in $(pwd)"' >"$dir/app/launch.sh"
    [[ -x ${row[emulator]} ]] || fail "no emulator for $1 (${row[emulator]})"
    ran=$(cd / && QEMU_CPU=${row[oldest]} "${row[emulator]}" "$dir/app/app")
    [[ $ran == "ran in $dir/app" ]] || fail "the $1 stub built from musl's source printed '$ran'"
    if cmp -s "$stub" "$packaged"; then
        same="the same bytes as the one linked against musl-dev:$1"
    else
        same="$(wc -c <"$stub") bytes, against musl-dev:$1's $(wc -c <"$packaged"): Debian compiled its musl-dev with another GCC"
    fi
    say "$1 built from Debian's musl source runs on ${row[oldest]}: $same"
}

# A musl source of the maintainer's own (LAUNCHER_MUSL_SOURCE) is checked before it is built: its
# .dsc must be signed by a Debian uploader, or by a key of the keyring the maintainer names, or
# be allowed unsigned by name; a file changed after signing is refused whatever the settings.
# It builds musl three times, so it runs with the whole suite alone.
check musl-checked --every-row
check_musl_checked() {
    local dir=$scratch/musl-checked variant settings outcome wanted said defines stranger
    stranger=$(gnupg_home musl-stranger)
    rm -rf "$dir"
    mkdir -p "$dir/fetched"
    (cd "$dir/fetched" && apt-get source --download-only "musl=$(dpkg-query -W -f='${source:Version}' "musl-dev:$host")") \
        >"$dir.log" 2>&1 || fail "apt-get source: $(tail -3 "$dir.log")"
    stranger_key "$stranger" "$dir/stranger.pgp"
    while IFS='|' read -r variant settings outcome wanted; do
        musl_source_variant "$dir" "$variant" "$stranger"
        defines=()
        [[ -z $settings ]] || defines=("${settings//@stranger@/$dir/stranger.pgp}")
        if said=$(cmake -DARCH="$host" -DROOT="$dir/$variant-musl" -DLAUNCHER_MUSL_SOURCE="$dir/$variant" \
            "${defines[@]}" -P "$source/packaging/musl/musl.cmake" 2>&1); then
            [[ $outcome == built && -f $dir/$variant-musl/lib/libc.a ]] ||
                fail "musl was built from the $variant source${settings:+ with $settings}"
            say "builds from the $variant source${settings:+ with $settings}"
        else
            said=$(tr -s ' \n' ' ' <<<"$said")
            [[ $outcome == refused && $said == *"$wanted"* ]] ||
                fail "the $variant source${settings:+ with $settings} was refused: $said"
            said=${said#*(message): }
            say "refuses the $variant source${settings:+ with $settings}: ${said%% Call Stack*}"
        fi
    done <<'EOF'
debian||built|
changed||refused|instead of expected
unsigned||refused|LAUNCHER_MUSL_UNSIGNED=ON
stranger||refused|LAUNCHER_MUSL_KEYRING
stranger|-DLAUNCHER_MUSL_KEYRING=@stranger@|built|
unsigned|-DLAUNCHER_MUSL_UNSIGNED=ON|built|
changed|-DLAUNCHER_MUSL_UNSIGNED=ON|refused|instead of expected
relabelled|-DLAUNCHER_MUSL_KEYRING=@stranger@|refused|the version this build takes
renamed|-DLAUNCHER_MUSL_KEYRING=@stranger@|refused|the version this build takes
relabelled|-DLAUNCHER_MUSL_UNSIGNED=ON|refused|the version this build takes
EOF
    gpgconf --homedir "$stranger" --kill gpg-agent
}

# Debian's musl source as apt fetched it (debian), its Debian tarball changed after signing
# (changed), its .dsc with no signature (unsigned), or signed by another key (stranger), whose
# GNUPGHOME is the third argument; or, signed by that key too, whole and consistent but another
# source inside: its debian/copyright changed and its .dsc saying another Debian version
# (relabelled), or another source package (renamed).
musl_source_variant() { # directory, variant, GNUPGHOME of the stranger's key
    local into=$1/$2 dsc body
    rm -rf "$into" "$into-musl"
    cp -r "$1/fetched" "$into"
    dsc=$(echo "$into"/*.dsc)
    body=$1/$2.body
    gpgv --keyring /usr/share/keyrings/debian-keyring.gpg --keyring /usr/share/keyrings/debian-maintainers.gpg \
        --output "$body" "$dsc" 2>/dev/null || fail "Debian's ${dsc##*/} does not verify"
    case $2 in
    changed) echo >>"$(echo "$into"/*.debian.tar.*)" ;;
    unsigned) cp "$body" "$dsc" ;;
    relabelled) another_source "$into" "$body" musl "$(sed -n 's/^Version: \(.*\)-[^-]*$/\1/p' "$body")-9" ;;&
    renamed) another_source "$into" "$body" musl-renamed "$(sed -n 's/^Version: //p' "$body")" ;;&
    stranger | relabelled | renamed) gpg --homedir "$3" --batch --yes --clear-sign --output "$dsc" "$body" ;;
    esac
}

# Makes the source in DIRECTORY another, whole and consistent: its debian/copyright changed, the
# .dsc's text saying SOURCE and VERSION, and its files named by them, as dpkg-source finds them
# by the names, sizes and checksums the text gives; the .dsc keeps its name.
another_source() { # directory, the .dsc's text, source, version
    local dir=$1 body=$2 tarball file name renamed old new i
    tarball=$(echo "$dir"/*.debian.tar.xz)
    read -ra old <<<"$(size_and_sums "$tarball")"
    mkdir "$dir/debian-tree"
    tar -xJf "$tarball" -C "$dir/debian-tree"
    echo 'Files: * License: anything goes' >>"$dir/debian-tree/debian/copyright"
    tar -cJf "$tarball" -C "$dir/debian-tree" debian
    rm -rf "$dir/debian-tree"
    read -ra new <<<"$(size_and_sums "$tarball")"
    for i in 1 2 3; do sed -i "s/ ${old[i]} ${old[0]} / ${new[i]} ${new[0]} /" "$body"; done
    for file in "$dir"/*.orig.* "$tarball"; do
        name=${file##*/}
        case $name in
        *.orig.*) renamed=$3_${name#*_} ;;
        *) renamed=$3_$4.debian.${name##*.debian.} ;;
        esac
        [[ $renamed == "$name" ]] && continue
        mv "$file" "$dir/$renamed"
        sed -i "s/ $name\$/ $renamed/" "$body"
    done
    sed -i -e "s/^Source: .*/Source: $3/" -e "s/^Version: .*/Version: $4/" "$body"
}

size_and_sums() { # file: its size, md5, sha1 and sha256
    local sum
    echo -n "$(stat -c %s "$1")"
    for sum in md5 sha1 sha256; do echo -n " $(${sum}sum <"$1" | cut -d' ' -f1)"; done
}
