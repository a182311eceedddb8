# SPDX-License-Identifier: MIT
# The checks of the bills of materials and the licence notices (sourced by ../check.sh).

# Every row's bill of materials passes the strict JSON schema that the CycloneDX library ships
# (its npm package, pinned in schema.py, read by python3-jsonschema), is dated by the commit, is
# one copy, the same, in its package of each format, gives the sha256 of the stub each holds in
# its format's layout, and names musl and, where the stub holds code of it, GCC's runtime, at the
# versions dpkg has.
check sbom --requires release
check_sbom() {
    local pack described arch file sha256 time purls sboms=()
    local -A row stub_sha256 stamp named
    pack=$(cyclonedx_schemas "$scratch/sbom-npm")
    for arch in $built; do
        row_into row "$arch"
        sboms+=("$(release_dir)/${row[sbom]}")
    done
    described=$(cyclonedx_valid "$pack" "${sboms[@]}")
    while IFS=$'\t' read -r file sha256 time purls; do
        stub_sha256[$file]=$sha256 stamp[$file]=$time named[$file]=$purls
    done <<<"$described"
    for arch in $built; do
        row_into row "$arch"
        file=$(release_dir)/${row[sbom]}
        sbom_of_row_holds "$arch" "${stub_sha256[$file]}" "${stamp[$file]}" "${named[$file]}"
    done
}

# The npm package of the CycloneDX library that schema.py pins, fetched into a new directory:
# prints its path. It is read for its JSON schemas and never run.
cyclonedx_schemas() { # directory
    local pin
    rm -rf "$1"
    mkdir -p "$1"
    pin=$("$python" "$source/packaging/sbom/schema.py" --pin)
    npm pack --pack-destination "$1" --ignore-scripts "$pin" >"$1.log" 2>&1 ||
        fail "npm pack $pin: $(tail -5 "$1.log")"
    echo "$1"/*.tgz
}

# Fails unless every file passes CycloneDX's strict schema; prints schema.py's line of each.
# Debian's python3 is named, not the first on PATH.
cyclonedx_valid() { # package, file...
    local described
    described=$("$python" "$source/packaging/sbom/schema.py" "$@" 2>&1) || fail "$described"
    echo "$described"
}

# What schema.py read from the row's bill of materials holds: the commit's time, the same bytes
# in each package, the sha256 of the stub each holds, and the components it must name.
sbom_of_row_holds() { # arch, the stub's sha256, the time, the purls (tab-separated)
    local arch=$1 sbom unpacked=$scratch/sbom-$1 format copies stub sha256 when expected
    local -A row prefix
    row_into row "$arch"
    sbom=$(release_dir)/${row[sbom]}
    when=$(date -u -d "@$(release_epoch)" +%Y-%m-%dT%H:%M:%SZ)
    [[ $3 == "$when" ]] || fail "${row[sbom]} is dated $3, not $when"
    unpack_packages_into prefix "$arch" "$(release_dir)" "$unpacked"
    for format in $formats; do
        copies=$(find "$unpacked/$format" -name "${row[sbom]}")
        [[ -n $copies && $(wc -l <<<"$copies") == 1 ]] && cmp -s "$copies" "$sbom" ||
            fail "${row[$format]} holds no one copy of the release's ${row[sbom]}: ${copies:-none}"
        stub=${prefix[$format]}/${row[${layout_of[$format]}_stubdir]}/launcher
        sha256=$(sha256sum <"$stub" | cut -d' ' -f1)
        [[ $sha256 == "$2" ]] || fail "${row[sbom]} gives the stub sha256 $2, ${stub#"$unpacked/"} has $sha256"
    done
    rpm -qp --licensefiles "$(release_dir)/${row[rpm]}" | grep -qx "/usr/share/licenses/launcher/${row[sbom]}" ||
        fail "${row[rpm]} does not mark ${row[sbom]} %license"
    expected=$(components_of "$arch")
    [[ $4 == "$expected" ]] || fail "${row[sbom]} names $4, not $expected"
    say "${row[sbom]}: valid CycloneDX, the same in its packages (${formats// /, }), the stub's sha256 ${2:0:16}..., names ${expected//$'\t'/ }"
}

# Every package carries our LICENSE, the notice of the musl its stub links (whose licence asks
# for it in every binary copy) and its SBOM, where its users' tools look: by default in its doc
# directory, as the archive does; a format that carries them elsewhere says where by a function
# <format>_carries_notices in its checks.sh (the .rpm marked %license, which rpm installs even
# where documentation is left out; the .deb in its one machine-readable copyright file, and the
# SBOM beside it). The container check compares the image's with the same files.
check notices --requires release
check_notices() {
    local arch
    for arch in $built; do notices_ship "$arch"; done
    say "every package (${formats// /, }) carries LICENSE, musl's notice and its SBOM"
}

notices_ship() { # arch
    local format package
    local -A row notice prefix
    row_into row "$1"
    notices_into notice "$1"
    unpack_packages_into prefix "$1" "$(release_dir)" "$scratch/notices-$1"
    for format in $formats; do
        package=$(release_dir)/${row[$format]}
        if declare -F "${format}_carries_notices" >/dev/null; then
            "${format}_carries_notices" "$package" "${prefix[$format]}" notice
        else
            carries_notices_in_docs "$package" "${prefix[$format]}" notice
        fi
    done
}

carries_notices_in_docs() { # package, its install prefix unpacked, the notices' array name
    local -n notices_wanted=$3
    local name
    for name in "${!notices_wanted[@]}"; do
        cmp -s "$2/share/doc/launcher/$name" "${notices_wanted[$name]}" ||
            fail "${1##*/} holds no share/doc/launcher/$name as ${notices_wanted[$name]}"
    done
}

# The purls, tab-separated, of what the row's bill of materials must name (of this machine's Debian
# release, which /etc/os-release names): musl, and GCC's
# runtime where the stub holds code of it, as the symbols of the same link, unstripped, tell
# (the build reads the link map instead).
components_of() { # arch
    local musl_dir musl_version gcc_dir nm held gcc_code from_gcc libgcc owner package gcc_version gcc_arch distro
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
    distro=$(. /etc/os-release && echo "$ID-${VERSION_ID:-$VERSION_CODENAME}")
    expected=("pkg:deb/debian/musl@${musl_version//+/%2B}?arch=$1&distro=$distro")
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
        expected+=("pkg:deb/debian/$package@${gcc_version//+/%2B}?arch=$gcc_arch&distro=$distro")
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

# This build's bill of materials gives every field that BSI TR-03183-2 v2.1 requires of a
# CycloneDX SBOM, and those it asks for where they exist, each checked by the table below.
check sbom-fields
check_sbom_fields() {
    local sbom section field rule missing=()
    local -A row
    row_into row "$host"
    cmake --build "$build" --target sbom >"$scratch/sbom-fields.log" 2>&1 ||
        fail "the sbom target failed: $(tail -3 "$scratch/sbom-fields.log")"
    sbom=$build/${row[sbom]}
    while IFS='|' read -r section field rule; do
        if [[ $field == *"where the release URL is set"* && -z ${facts[url]} ]]; then
            say "TR-03183-2 v2.1 $section: $field: no release URL is set"
        elif jq -e "$rule" "$sbom" >/dev/null 2>&1; then
            say "TR-03183-2 v2.1 $section: $field: given"
        else
            missing+=("$section: $field")
        fi
    done < <(tr_03183_fields)
    ((${#missing[@]} == 0)) || fail "${row[sbom]} lacks what TR-03183-2 v2.1 requires: $(printf '%s; ' "${missing[@]}")"
    say "${row[sbom]}: gives each of the $(tr_03183_fields | wc -l) fields of TR-03183-2 v2.1 that the table checks"
}

# What TR-03183-2 v2.1 asks of an SBOM, one field a line: its section, the field, and a jq
# expression true where the document gives it. The components are the stub (metadata.component)
# and every component, nested ones (the linked files) included; the TR's properties are the
# BSI's CycloneDX taxonomy (bsi:component:*).
tr_03183_fields() {
    cat <<'FIELDS'
4 Formats|CycloneDX 1.6 or later|.bomFormat == "CycloneDX" and (.specVersion | split(".") | map(tonumber) | .[0] > 1 or .[1] >= 6)
5.2.1 SBOM|creator of the SBOM, by email or URL|[.metadata.authors[]?.email, .metadata.manufacturer.url[]?, .metadata.manufacturer.contact[]?.email] | map(select(. != null and . != "")) | length > 0
5.2.1 SBOM|timestamp|.metadata.timestamp | test("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z$")
5.2.2 Component|creator of each component|[.metadata.component, .components[]] | all((.manufacturer // .supplier).name | type == "string" and length > 0)
5.2.2 Component|name of each component|[.metadata.component, (.components[] | ., .components[]?)] | all(.name | type == "string" and length > 0)
5.2.2 Component|version of each component|[.metadata.component, .components[]] | all(.version | type == "string" and length > 0)
5.2.2 Component|filename of each component|[.metadata.component, (.components[] | ., .components[]?)] | all([.properties[]? | select(.name == "bsi:component:filename") | .value] | length == 1)
5.2.2 Component|dependencies, complete|.metadata.component."bom-ref" as $stub | ([.dependencies[] | select(.ref == $stub) | .dependsOn[]] | sort) == ([.components[]."bom-ref"] | sort) and any(.compositions[]; .aggregate == "complete" and .assemblies == [$stub])
5.2.2 Component|associated licences of each component|([.metadata.component, .components[]] | all(.licenses | length > 0)) and ([.metadata.component, (.components[] | ., .components[]?)] | all([.properties[]? | select(.name == "bsi:component:effectiveLicence")] | length == 1))
5.2.2 Component|SHA-512 of the stub and of each linked file|[.metadata.component, .components[].components[]] | all([.hashes[]? | select(.alg == "SHA-512") | .content | test("^[0-9a-f]{128}$")] | length == 1)
5.2.2 Component|executable property|[.metadata.component, (.components[] | ., .components[]?)] | all([.properties[]? | select(.name == "bsi:component:executable") | .value] | . == ["executable"] or . == ["non-executable"])
5.2.2 Component|archive property|[.metadata.component, (.components[] | ., .components[]?)] | all([.properties[]? | select(.name == "bsi:component:archive") | .value] | . == ["archive"] or . == ["no archive"])
5.2.2 Component|structured property|[.metadata.component, (.components[] | ., .components[]?)] | all([.properties[]? | select(.name == "bsi:component:structured") | .value] | . == ["structured"] or . == ["unstructured"])
5.2.3 SBOM|SBOM-URI, where the release URL is set|[.externalReferences[]? | select(.type == "bom") | .url | test("^https?://")] | length == 1
5.2.4 Component|other unique identifiers: purl of each component, CPE of musl|([.metadata.component, .components[]] | all(.purl | startswith("pkg:"))) and (.components[] | select(.name == "musl") | .cpe | startswith("cpe:2.3:a:musl-libc:musl:"))
5.2.4 Component|distribution of each deb, for matching (purl distro qualifier)|[.components[].purl | select(startswith("pkg:deb/")) | test("[?&]distro=[a-z]+-[0-9a-z]+")] | all
FIELDS
}
