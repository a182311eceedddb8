# SPDX-License-Identifier: MIT
# The checks of the bills of materials and the licence notices (sourced by ../check.sh).

# Every row's bill of materials passes the strict JSON schema that the CycloneDX library ships
# (its npm package, pinned in schema.py, read by python3-jsonschema), is dated by the commit, is
# the same in its .deb, .rpm (%license) and archive, gives the sha256 of the stub each holds,
# and names musl and, where the stub holds code of it, GCC's runtime, at the versions dpkg has.
check sbom --requires release
check_sbom() {
    local pack=$scratch/sbom-npm pin described arch file sha256 time purls sboms=()
    local -A row stub_sha256 stamp named
    # Read for its JSON schemas and never run. Debian's python3 is named, not the first on PATH.
    rm -rf "$pack"
    mkdir -p "$pack"
    pin=$("$python" "$source/packaging/sbom/schema.py" --pin)
    npm pack --pack-destination "$pack" --ignore-scripts "$pin" >"$pack.log" 2>&1 ||
        fail "npm pack $pin: $(tail -5 "$pack.log")"
    for arch in $built; do
        row_into row "$arch"
        sboms+=("$(release_dir)/${row[sbom]}")
    done
    described=$("$python" "$source/packaging/sbom/schema.py" "$pack"/*.tgz "${sboms[@]}" 2>&1) || fail "$described"
    while IFS=$'\t' read -r file sha256 time purls; do
        stub_sha256[$file]=$sha256 stamp[$file]=$time named[$file]=$purls
    done <<<"$described"
    for arch in $built; do
        row_into row "$arch"
        file=$(release_dir)/${row[sbom]}
        sbom_of_row_holds "$arch" "${stub_sha256[$file]}" "${stamp[$file]}" "${named[$file]}"
    done
}

# What schema.py read from the row's bill of materials holds: the commit's time, the same bytes
# in each package, the sha256 of the stub each holds, and the components it must name.
sbom_of_row_holds() { # arch, the stub's sha256, the time, the purls (tab-separated)
    local arch=$1 sbom unpacked=$scratch/sbom-$1 top copy stub sha256 when expected
    local -A row
    row_into row "$arch"
    sbom=$(release_dir)/${row[sbom]}
    when=$(date -u -d "@$(release_epoch)" +%Y-%m-%dT%H:%M:%SZ)
    [[ $3 == "$when" ]] || fail "${row[sbom]} is dated $3, not $when"
    unpack_packages "$arch" "$unpacked"
    top=$unpacked/tar/${row[archive]%.tar.gz}
    for copy in "$unpacked/deb/usr/share/doc/launcher" "$unpacked/rpm/usr/share/licenses/launcher" \
        "$top/share/doc/launcher"; do
        cmp -s "$copy/${row[sbom]}" "$sbom" || fail "${copy#"$unpacked/"} holds no copy of the release's ${row[sbom]}"
    done
    rpm -qp --licensefiles "$(release_dir)/${row[rpm]}" | grep -qx "/usr/share/licenses/launcher/${row[sbom]}" ||
        fail "${row[rpm]} does not mark ${row[sbom]} %license"
    for stub in "$unpacked/deb/usr/${row[multiarch_stubdir]}" "$unpacked/rpm/usr/${row[rpm_stubdir]}" \
        "$top/${row[archive_stubdir]}"; do
        sha256=$(sha256sum <"$stub/launcher" | cut -d' ' -f1)
        [[ $sha256 == "$2" ]] || fail "${row[sbom]} gives the stub sha256 $2, ${stub#"$unpacked/"}/launcher has $sha256"
    done
    expected=$(components_of "$arch")
    [[ $4 == "$expected" ]] || fail "${row[sbom]} names $4, not $expected"
    say "${row[sbom]}: valid CycloneDX, the same in its three packages, the stub's sha256 ${2:0:16}..., names ${expected//$'\t'/ }"
}

# The row's .deb, .rpm and .tar.gz, unpacked into DIRECTORY's deb/, rpm/ and tar/.
unpack_packages() { # arch, directory
    local -A row
    row_into row "$1"
    rm -rf "$2"
    mkdir -p "$2/deb" "$2/tar"
    dpkg-deb -x "$(release_dir)/${row[deb]}" "$2/deb"
    unpack_rpm "$(release_dir)/${row[rpm]}" "$2/rpm"
    tar -C "$2/tar" -xzf "$(release_dir)/${row[archive]}"
}

# Every package carries our LICENSE, the notice of the musl its stub links (whose licence asks
# for it in every binary copy) and its SBOM, where its users' tools look: the archive in its
# doc directory; the .rpm marked %license, which rpm installs even where documentation is
# left out; the .deb in its one machine-readable copyright file (and the SBOM beside it). The
# container check compares the image's with the same files.
check notices --requires release
check_notices() {
    local arch
    for arch in $built; do notices_ship "$arch"; done
    say "every .tar.gz, .rpm (%license) and .deb (copyright) carries LICENSE, musl's notice and its SBOM"
}

notices_ship() { # arch
    local unpacked=$scratch/notices-$1 name top marked wanted=""
    local -A row notice
    row_into row "$1"
    notices_into notice "$1"
    unpack_packages "$1" "$unpacked"
    top=$unpacked/tar/${row[archive]%.tar.gz}
    for name in "${!notice[@]}"; do
        cmp -s "$top/share/doc/launcher/$name" "${notice[$name]}" ||
            fail "${row[archive]} holds no share/doc/launcher/$name as ${notice[$name]}"
        cmp -s "$unpacked/rpm/usr/share/licenses/launcher/$name" "${notice[$name]}" ||
            fail "${row[rpm]} holds no /usr/share/licenses/launcher/$name as ${notice[$name]}"
        wanted+=/usr/share/licenses/launcher/$name$'\n'
    done
    marked=$(rpm -qp --nosignature --licensefiles "$(release_dir)/${row[rpm]}" | LC_ALL=C sort)
    [[ $marked == "$(LC_ALL=C sort <<<"${wanted%$'\n'}")" ]] ||
        fail "${row[rpm]} marks as %license: $(tr '\n' ' ' <<<"$marked")"
    inspect deb-copyright "$unpacked/deb/usr/share/doc/launcher/copyright" "${notice[LICENSE]}" \
        "${notice[copyright.musl]}" || fail "${row[deb]} does not carry LICENSE and musl's notice"
    cmp -s "$unpacked/deb/usr/share/doc/launcher/${row[sbom]}" "${notice[${row[sbom]}]}" ||
        fail "${row[deb]} holds no /usr/share/doc/launcher/${row[sbom]}"
}

# The purls, tab-separated, of what the row's bill of materials must name: musl, and GCC's
# runtime where the stub holds code of it, as the symbols of the same link, unstripped, tell
# (the build reads the link map instead).
components_of() { # arch
    local musl_dir musl_version gcc_dir nm held gcc_code from_gcc libgcc owner package gcc_version gcc_arch
    local -a expected
    local -A row
    row_into row "$1"
    musl_dir=${row[musl_dir]}
    if [[ ${row[musl_source]} == TRUE ]]; then # built by the release from Debian's source
        musl_dir=$(release_build)/musl/$1/lib
        musl_version=$(cat "$musl_dir/../version")
    else
        musl_version=$(dpkg-query -W -f='${Version}' "musl-dev:$1")
    fi
    expected=("pkg:deb/debian/musl@${musl_version//+/%2B}?arch=$1")
    gcc_dir=$(dirname "$("${row[gnu]}-gcc" -print-libgcc-file-name)") nm=${row[gnu]}-nm
    held=$(functions_in "$nm" "$(release_build)/arch/$1/launcher.unstripped")
    gcc_code=$(LC_ALL=C comm -23 <(functions_in "$nm" "$gcc_dir"/libgcc.a "$gcc_dir"/libgcc_eh.a "$gcc_dir"/crt*.o) \
        <(functions_in "$nm" "$musl_dir/libc.a"))
    [[ $held == *main* && -n $gcc_code ]] || fail "$nm read no functions from the $1 link or from $gcc_dir"
    from_gcc=$(LC_ALL=C comm -12 <(echo "$gcc_code") <(echo "$held") | tr '\n' ' ')
    if [[ -n $from_gcc ]]; then
        # dpkg-query -S answers "PACKAGE: PATH", the package qualified by its architecture.
        libgcc=$(realpath "$gcc_dir/libgcc.a")
        owner=$(dpkg-query -S "$libgcc")
        owner=${owner%": $libgcc"}
        read -r package gcc_version gcc_arch < <(dpkg-query -W -f='${Package} ${Version} ${Architecture}\n' "$owner")
        expected+=("pkg:deb/debian/$package@${gcc_version//+/%2B}?arch=$gcc_arch")
    fi
    (IFS=$'\t' && echo "${expected[*]}")
}

# The functions that files define, by name, sorted as comm wants them, without ARM's mapping
# symbols ($a, $d, $x).
functions_in() { # nm, file...
    local name type rest
    "$1" --defined-only --format=posix "${@:2}" 2>/dev/null | while read -r name type rest; do
        [[ $type != [tT] || $name == '$'* ]] || echo "$name"
    done | LC_ALL=C sort -u
}
