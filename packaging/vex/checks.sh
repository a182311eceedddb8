# SPDX-License-Identifier: MIT
# The checks of the list of musl's vulnerabilities and of the VEX made from it (sourced by
# ../check.sh).

# The list's entries: the tree's, or the one that `vulnerabilities` names.
vulnerabilities_list() { grep '^CVE-' "${vulnerabilities:-$source/packaging/vex/vulnerabilities.txt}"; }

# Every CVE that the Debian changelog of a musl some row links names is in the list, with the
# version whose entry names it first as Debian's fix; and where the list names a member of libc.a,
# each row's libc.a holds it, and the member defines the function the list names.
check vulnerabilities
check_vulnerabilities() {
    local arch changelog libc cve fixed listed
    local -A row
    for arch in $built; do
        row_into row "$arch"
        musl_files_of "$arch" changelog libc
        while read -r cve fixed; do
            listed=$(vulnerabilities_list | grep "^$cve|") ||
                fail "$changelog names $cve, which packaging/vex/vulnerabilities.txt does not list: add it"
            [[ $(cut -d'|' -f3 <<<"$listed") == "$fixed" ]] ||
                fail "packaging/vex/vulnerabilities.txt gives $cve fixed in Debian's $(cut -d'|' -f3 <<<"$listed"), $changelog in $fixed"
        done < <(changelog_cves "$changelog")
        if [[ -n $libc ]]; then
            members_hold "$arch" "$libc" "${row[gnu]}"
        else
            say "$arch: its musl is built from source and not yet here: its libc.a is not read"
        fi
    done
    say "every CVE the changelogs name is listed, with Debian's fix: $(changelog_cves "$changelog" | tr '\n' ' ')"
}

# The Debian changelog and the libc.a of the musl a row links: musl-dev's, or the one built here
# from the source of that same version ("" for libc.a where it is not built yet).
musl_files_of() { # arch, changelog's variable, libc.a's variable
    local -n changelog_of=$2 libc_of=$3
    local -A row
    row_into row "$1"
    if [[ ${row[musl_source]} == TRUE ]]; then
        changelog_of=$build/musl/$1/changelog libc_of=$build/musl/$1/lib/libc.a
        if [[ ! -e $changelog_of ]]; then
            changelog_of=/usr/share/doc/musl-dev/changelog.Debian.gz libc_of=""
        fi
    else
        changelog_of=/usr/share/doc/musl-dev/changelog.Debian.gz libc_of=${row[musl_dir]}/libc.a
        dpkg-query -L "musl-dev:$1" | grep -qx "$changelog_of" || fail "musl-dev:$1 has no $changelog_of"
    fi
    [[ -e $changelog_of ]] || fail "no Debian changelog of the $1 musl at $changelog_of"
}

# The CVEs a Debian changelog names, each with the oldest version whose entry names it: the fix.
changelog_cves() { # changelog, gzipped or not
    zcat -f "$1" | awk '
        /^musl \(/ { version = substr($2, 2, length($2) - 2) }
        { while (match($0, /CVE-[0-9]+-[0-9]+/)) {
              fixed[substr($0, RSTART, RLENGTH)] = version
              $0 = substr($0, RSTART + RLENGTH) } }
        END { for (cve in fixed) print cve, fixed[cve] }' | LC_ALL=C sort
}

# Each member the list names for the row is in its libc.a and defines the function named.
members_hold() { # arch, libc.a, GNU triplet
    local cve range fixed rows file member function what nm=$3-nm members symbols count=0
    command -v "$nm" >/dev/null || nm=$(command -v nm)
    # Read whole, once: grep -q would leave ar or nm writing into a closed pipe.
    members=$(ar t "$2") || fail "ar cannot read $2"
    symbols=$("$nm" -A --defined-only --format=posix "$2" 2>/dev/null)
    while IFS='|' read -r cve range fixed rows file member function what; do
        [[ $member != - && ($rows == all || ",$rows," == *",$1,"*) ]] || continue
        grep -qxF "$member" <<<"$members" || fail "$cve: the $1 libc.a ($2) holds no $member"
        awk -v at="$2[$member]:" -v name="$function" '$1 == at && $2 == name && $3 ~ /^[TtWw]$/ { found = 1 }
            END { exit !found }' <<<"$symbols" || fail "$cve: $member of the $1 libc.a ($2) defines no $function"
        count=$((count + 1))
    done < <(vulnerabilities_list)
    say "$1: $2 holds the $count members the list names, each defining its function"
}

# This build's VEX passes CycloneDX's strict schema and OpenVEX's required fields, points at its
# SBOM's musl, and states for each listed CVE of that musl what the link map shows. A control stub
# that calls iconv_open is stated exploitable for the iconv CVEs, and a signed release of it is
# refused (by the release's own verdict on its VEX; a whole signed release of it would take every
# row's build), naming the CVE, the row and the member.
check vex
check_vex() {
    local pack
    local -A row
    row_into row "$host"
    cmake --build "$build" --target sbom >"$scratch/vex-build.log" 2>&1 ||
        fail "the sbom target failed: $(tail -3 "$scratch/vex-build.log")"
    pack=$(cyclonedx_schemas "$scratch/vex-npm")
    vex_holds "$host" "$pack" "$build/${row[sbom]}" "$build/${row[vex]}" "$build/${row[openvex]}" \
        "$build/${row[linkmap]}"
    ! grep -q '"exploitable"' "$build/${row[vex]}" || fail "${row[vex]} states a CVE exploitable"
    control_refused "$pack"
}

# The control stub, linked as the build links the stub but calling iconv_open, has its VEX say
# exploitable for every listed iconv CVE of its musl; a signed release refuses it, an unsigned
# one says so.
control_refused() { # package of the CycloneDX schemas
    local dir=$scratch/vex-control said cve state
    # Against the list with no Debian fix of the iconv CVEs, as it stood before them: where this
    # machine's musl carries them (Debian 13's does), the VEX would rightly say resolved.
    local vulnerabilities=$dir/unfixed.txt
    rm -rf "$dir"
    mkdir -p "$dir"
    sed -E '/\|iconv\.lo\|/ s/^([^|]*\|[^|]*\|)[^|]*/\1-/' "$source/packaging/vex/vulnerabilities.txt" >"$vulnerabilities"
    printf '#include <iconv.h>\nint main(void) { return iconv_open("UTF-8", "EUC-KR") == (iconv_t)-1; }\n' \
        >"$dir/control.c"
    # Compiled first, so that the link takes it by a relative path, as the build's own objects.
    (cd "$dir" && musl-gcc -Os -c control.c && musl-gcc -static -Wl,-Map=link.map -o control control.o) ||
        fail "musl-gcc linked no control stub"
    cmake -DARCH="$host" -DSTUB="$dir/control" -DMAP="$dir/link.map" -DEPOCH="$epoch" \
        -DOUTPUT="$dir/control.cdx.json" -DLINKMAP="$dir/control.map" -P "$source/packaging/sbom/sbom.cmake" ||
        fail "sbom.cmake failed on the control stub"
    cmake -DARCH="$host" -DSBOM="$dir/control.cdx.json" -DMAP="$dir/control.map" -DEPOCH="$epoch" \
        -DCYCLONEDX="$dir/control.vex.cdx.json" -DOPENVEX="$dir/control.openvex.json" \
        -DVULNERABILITIES="$vulnerabilities" -P "$source/packaging/vex/vex.cmake" ||
        fail "vex.cmake failed on the control stub"
    vex_holds "$host" "$1" "$dir/control.cdx.json" "$dir/control.vex.cdx.json" "$dir/control.openvex.json" \
        "$dir/control.map"
    while read -r cve; do
        state=$(jq -r --arg cve "$cve" '.vulnerabilities[] | select(.id == $cve) | .analysis.state' "$dir/control.vex.cdx.json")
        [[ $state == exploitable ]] || fail "the control stub links iconv.lo, and its VEX states $cve $state"
    done < <(affecting "$dir/control.cdx.json" "$host" | awk -F'|' '$6 == "iconv.lo" { print $1 }')
    if said=$(cmake -DARCH="$host" -DVEX="$dir/control.vex.cdx.json" -DSIGNED=ON \
        -P "$source/packaging/vex/release.cmake" 2>&1); then
        fail "a signed release of the control stub was not refused: $said"
    fi
    said=$(tr -s ' \n' ' ' <<<"$said")
    for cve in $(affecting "$dir/control.cdx.json" "$host" | awk -F'|' '$6 == "iconv.lo" { print $1 }'); do
        [[ $said == *"$cve in $host (libc.a(iconv.lo))"* ]] || fail "the refusal names no '$cve in $host (libc.a(iconv.lo))': $said"
    done
    said=${said#*"(message): "}
    say "control stub, signed: refused: ${said%% Call Stack*}"
    said=$(cmake -DARCH="$host" -DVEX="$dir/control.vex.cdx.json" -P "$source/packaging/vex/release.cmake" 2>&1) ||
        fail "an unsigned release of the control stub stopped: $said"
    [[ $said == *EXPLOITABLE:* ]] || fail "an unsigned release of the control stub does not say it is exploitable: $said"
    say "control stub, unsigned: $said"
}

# The entries of the list that affect the musl a bill of materials names, by its upstream
# version and the row.
affecting() { # sbom, arch
    local musl upstream cve range fixed rows rest
    musl=$(jq -r '.components[] | select(.name == "musl") | .version' "$1")
    upstream=${musl#*:} upstream=${upstream%-*}
    while IFS='|' read -r cve range fixed rows rest; do
        dpkg --compare-versions "$upstream" ge "${range%..*}" && dpkg --compare-versions "$upstream" le "${range#*..}" &&
            [[ $rows == all || ",$rows," == *",$2,"* ]] && echo "$cve|$range|$fixed|$rows|$rest"
    done < <(vulnerabilities_list)
}

# A row's two VEX documents pass their schemas, point at its SBOM, and state for each listed CVE
# that affects its musl what its link map shows: resolved where Debian's version carries the fix,
# else exploitable where the map lists the member in libc.a, not_affected where it does not.
vex_holds() { # arch, package of the CycloneDX schemas, sbom, vex, openvex, map
    local sbom=$3 vex=$4 openvex=$5 map=$6 musl linked cve range fixed rows file member function what
    local expected stated openvex_stated summary="" link
    cyclonedx_valid "$2" "$sbom" "$vex" >/dev/null
    openvex_valid "$openvex"
    musl=$(jq -r '.components[] | select(.name == "musl") | .version' "$sbom")
    # A BOM-Link: urn:cdx:SERIAL/VERSION#BOM-REF, the bom-ref percent-encoded as a fragment is.
    link="urn:cdx:$(jq -r '.serialNumber | sub("^urn:uuid:"; "")' "$sbom")/$(jq -r .version "$sbom")#"
    link+=$(jq -r '.components[] | select(.name == "musl") | ."bom-ref"' "$sbom")
    stated=$(jq -r '[.vulnerabilities[].affects[].ref] | unique | join(" ")' "$vex")
    [[ $("$python" -c 'import sys, urllib.parse; print(urllib.parse.unquote(sys.argv[1]))' "$stated") == "$link" ]] ||
        fail "${vex##*/} points at $stated, not at the SBOM's musl $link"
    [[ $(jq -r '[.statements[].products[] | .["@id"], .subcomponents[]["@id"]] | unique | join(" ")' "$openvex") == \
        "$(jq -r '[.metadata.component.purl, (.components[] | select(.name == "musl") | .purl)] | sort | join(" ")' "$sbom")" ]] ||
        fail "${openvex##*/} names other products than the SBOM's stub and musl"
    linked=$(awk '/^Archive member included/ { on = 1; next } /^(Discarded input sections|Linker script and memory)/ { on = 0 }
        on && match($0, /^[^ ]*libc\.a\([^)]+\)/) { sub(/^[^ ]*libc\.a\(/, ""); sub(/\).*/, ""); print }' "$map")
    [[ -n $linked ]] || fail "${map##*/} lists no member of libc.a"
    [[ $(jq '.vulnerabilities | length' "$vex") == $(affecting "$sbom" "$1" | wc -l) ]] ||
        fail "${vex##*/} states $(jq '.vulnerabilities | length' "$vex") CVEs, the list $(affecting "$sbom" "$1" | wc -l) of musl $musl"
    while IFS='|' read -r cve range fixed rows file member function what; do
        # A stable release's update (~debNNuM) carries the fixes of the version it updates.
        if [[ $fixed != - ]] && dpkg --compare-versions "${musl%~deb[0-9]*u[0-9]*}" ge "$fixed"; then
            expected=resolved
        elif [[ $member == - ]] || grep -qxF "$member" <<<"$linked"; then
            expected=exploitable
        else
            expected=not_affected
        fi
        stated=$(jq -r --arg cve "$cve" '.vulnerabilities[] | select(.id == $cve) |
            .analysis.state + (if .analysis.justification then "/" + .analysis.justification else "" end)' "$vex")
        openvex_stated=$(jq -r --arg cve "$cve" '.statements[] | select(.vulnerability.name == $cve) | .status' "$openvex")
        case $expected in
        resolved) [[ $stated == resolved && $openvex_stated == fixed ]] ;;
        exploitable) [[ $stated == exploitable && $openvex_stated == affected ]] ;;
        not_affected) [[ $stated == not_affected/code_not_present && $openvex_stated == not_affected ]] ;;
        esac || fail "${vex##*/} states $cve ${stated:-nothing}, ${openvex##*/} ${openvex_stated:-nothing}; the map shows it $expected"
        summary+=" $cve=$expected($member)"
    done < <(affecting "$sbom" "$1")
    say "${vex##*/}: musl $musl, $(wc -l <<<"$linked") members of libc.a linked;${summary:- no listed CVE affects it}"
}

# What OpenVEX v0.2.0, as its project publishes it, requires of a document, one rule a
# line: the section that requires it, then a jq expression true where the document holds it. No
# package registry here serves OpenVEX's JSON schema, so this table stands in for it.
openvex_rules() {
    cat <<'RULES'
Document|."@context" == "https://openvex.dev/ns/v0.2.0"
Document|(."@id" | type == "string" and test("^[A-Za-z][A-Za-z0-9+.-]*:."))
Document|(.author | type == "string" and length > 0)
Document|(.timestamp | type == "string" and test("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]+)?(Z|[+-][0-9]{2}:[0-9]{2})$"))
Document|(.version | type == "number" and . >= 1 and . == floor)
Statement|(.statements | type == "array")
Vulnerability|all(.statements[]; .vulnerability.name | type == "string" and length > 0)
Product|all(.statements[]; (.products | length > 0) and all(.products[]; ."@id" | type == "string" and length > 0))
Product|all(.statements[].products[]; all(.subcomponents[]?; ."@id" | type == "string" and length > 0))
Status Labels|all(.statements[]; .status | IN("not_affected", "affected", "fixed", "under_investigation"))
Status Justifications|all(.statements[] | select(.status == "not_affected"); (.justification | IN("component_not_present", "vulnerable_code_not_present", "vulnerable_code_not_in_execute_path", "vulnerable_code_cannot_be_controlled_by_adversary", "inline_mitigations_already_exist")) or (.impact_statement | type == "string"))
Statement|all(.statements[] | select(.status == "affected"); .action_statement | type == "string" and length > 0)
RULES
}

# Fails on the first rule of OpenVEX v0.2.0 that a document breaks, naming its section.
openvex_valid() { # file
    local section rule
    jq -e . "$1" >/dev/null 2>&1 || fail "${1##*/} is not JSON"
    while IFS='|' read -r section rule; do
        jq -e "$rule" "$1" >/dev/null 2>&1 || fail "${1##*/} breaks OpenVEX v0.2.0's $section: $rule"
    done < <(openvex_rules)
}

# Every row's VEX and link map are in the release, listed in SHA256SUMS, the same in its package
# of each format as beside its SBOM, which names the map with its hash; and each VEX states what
# the row's map shows.
check vex-release --requires release
check_vex_release() {
    local arch dir pack unpacked format name
    local -A row prefix
    dir=$(release_dir)
    pack=$(cyclonedx_schemas "$scratch/vex-release-npm")
    for arch in $built; do
        row_into row "$arch"
        for name in "${row[vex]}" "${row[openvex]}" "${row[linkmap]}"; do
            grep -qE "^[0-9a-f]{64}  $name\$" "$dir/SHA256SUMS" || fail "SHA256SUMS does not list $name"
        done
        [[ $(jq -r --arg map "${row[linkmap]}" '.metadata.component.externalReferences[] |
            select(.type == "evidence" and .url == $map) | .hashes[] | select(.alg == "SHA-256") | .content' \
            "$dir/${row[sbom]}") == "$(sha256sum <"$dir/${row[linkmap]}" | cut -d' ' -f1)" ]] ||
            fail "${row[sbom]} names no evidence ${row[linkmap]} with its sha256"
        unpacked=$scratch/vex-release-$arch
        unpack_packages_into prefix "$arch" "$dir" "$unpacked"
        for format in $formats; do
            for name in "${row[vex]}" "${row[openvex]}" "${row[linkmap]}"; do
                cmp -s "${prefix[$format]}/share/doc/launcher/$name" "$dir/$name" ||
                    fail "${row[$format]} holds no share/doc/launcher/$name as the release's"
            done
        done
        vex_holds "$arch" "$pack" "$dir/${row[sbom]}" "$dir/${row[vex]}" "$dir/${row[openvex]}" "$dir/${row[linkmap]}"
    done
}

# An independent reader of CycloneDX, cdxgen's cdx-validate, finds this build's SBOM and VEX valid
# by its schema and its deep checks (purls, refs, metadata). Its npm package is pinned by version
# and digest (npm's dist.integrity): no new upload changes the verdict unseen. Its compliance
# scorecards are not the verdict: they ask for signed documents, and of a VEX for an inventory.
cdxgen_pin=@cyclonedx/cdxgen@12.8.9
cdxgen_integrity=sha512-2BHJ0T2JTv5y0ZbiS0tuW9U39eGFOFauAgVjjPb22bBAOiXlNhhbuCMOEoB3H77xQqvsdo+asFqFpCM9uye9gQ==
# The Node.js that runs it where this machine's is older than it asks (Debian 12 ships 18): the
# build of that version for this machine from npm, as nodejs.org builds it.
cdxgen_node=20.19.6
check cdx-validate
check_cdx_validate() {
    local dir=$scratch/cdxgen file report integrity node
    local -A row
    row_into row "$host"
    cmake --build "$build" --target sbom >"$scratch/cdx-validate-build.log" 2>&1 ||
        fail "the sbom target failed: $(tail -3 "$scratch/cdx-validate-build.log")"
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && npm install --ignore-scripts --no-audit --no-fund "$cdxgen_pin") >"$dir.log" 2>&1 ||
        fail "npm install $cdxgen_pin: $(tail -5 "$dir.log")"
    integrity=$(jq -r '.packages["node_modules/@cyclonedx/cdxgen"].integrity' "$dir/package-lock.json")
    [[ $integrity == "$cdxgen_integrity" ]] || fail "$cdxgen_pin came as $integrity, not the $cdxgen_integrity pinned"
    cdxgen_node_into node "$dir"
    for file in "${row[sbom]}" "${row[vex]}"; do
        report=$dir/${file%.json}.report.json
        "$node" "$dir/node_modules/.bin/cdx-validate" -i "$build/$file" --strict --fail-severity critical -r json -o "$report" \
            >"$report.log" 2>&1 || fail "cdx-validate failed on $file: $(tail -5 "$report.log")"
        [[ $(jq -c '[.schemaValid, .deepValid]' "$report") == '[true,true]' ]] ||
            fail "cdx-validate finds $file invalid: $(jq -c '[.findings[]? | select(.status == "fail") | .message]' "$report")"
        say "$file: cdx-validate ($cdxgen_pin): schema valid, deep checks valid"
    done
}

# Sets VAR to a node that cdxgen, installed in DIR, runs on: this machine's, where its major
# version is one that cdxgen's engines name, or else the pinned one.
cdxgen_node_into() {
    local -n node_=$1
    local majors arch
    majors=$(jq -r '.engines.node' "$2/node_modules/@cyclonedx/cdxgen/package.json" | grep -o '[0-9]\+' | paste -sd' ')
    node_=node
    [[ " $majors " != *" $(node -p 'process.versions.node.split(".")[0]') "* ]] || return 0
    case $(node -p process.arch) in
        x64 | arm64 | s390x) arch=$(node -p process.arch) ;;
        ppc64) arch=ppc64le ;;
        arm) arch=armv7l ;;
        *) fail "this machine's node $(node --version) is none of cdxgen's ($majors), and npm has no Node.js for $(node -p process.arch)" ;;
    esac
    (cd "$2" && npm install --ignore-scripts --no-audit --no-fund "node-linux-$arch@$cdxgen_node") >"$2.node.log" 2>&1 ||
        fail "this machine's node $(node --version) is none of cdxgen's ($majors), and npm install node-linux-$arch@$cdxgen_node failed: $(tail -3 "$2.node.log")"
    node_=$2/node_modules/node-linux-$arch/bin/node
    say "this machine's node $(node --version) is none of cdxgen's ($majors): it runs on node-linux-$arch@$cdxgen_node"
}
