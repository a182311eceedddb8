# SPDX-License-Identifier: MIT
# The checks of the list of musl's vulnerabilities and of the VEX made from it (sourced by
# ../check.sh).

vulnerabilities_list() { grep '^CVE-' "$source/packaging/vex/vulnerabilities.txt"; }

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
    command -v "$nm" >/dev/null || nm=nm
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
