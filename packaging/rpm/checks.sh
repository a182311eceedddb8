# SPDX-License-Identifier: MIT
# The checks of the .rpm packages and their dnf repository (sourced by ../check.sh): rpmlint and
# what each package says, its signature, multilib pairs in one rpm root, and dnf installing
# from the repository and refusing it when changed.

# How the checks that treat every format alike unpack an .rpm (check-lib.sh's unpack_package):
# as rpm2cpio and cpio do, into the directory; its prefix is usr/.
rpm_unpack() { # .rpm, directory
    unpack_rpm "$1" "$2"
    echo "$2/usr"
}

# How an .rpm carries the licence notices (sbom/checks.sh's notices): in licenses/, each marked
# %license, and no other file marked so.
rpm_carries_notices() { # .rpm, its install prefix unpacked, the notices' array name
    local -n notices_wanted=$3
    local name marked wanted=""
    for name in "${!notices_wanted[@]}"; do
        cmp -s "$2/share/licenses/launcher/$name" "${notices_wanted[$name]}" ||
            fail "${1##*/} holds no /usr/share/licenses/launcher/$name as ${notices_wanted[$name]}"
        wanted+=/usr/share/licenses/launcher/$name$'\n'
    done
    marked=$(rpm -qp --nosignature --licensefiles "$1" | LC_ALL=C sort)
    [[ $marked == "$(LC_ALL=C sort <<<"${wanted%$'\n'}")" ]] ||
        fail "${1##*/} marks as %license: $(tr '\n' ' ' <<<"$marked")"
}

# rpm and rpmkeys on a root of their own: as root, or as the root of a user namespace where we
# are not.
as_root() { if [[ $(id -u) == 0 ]]; then "$@"; else unshare -r "$@"; fi; }
rpm_in() { # root, then rpm's arguments
    local into=$1
    shift
    as_root rpm --root "$into" --dbpath /var/lib/rpm "$@"
}
# rpm -i or -e there. Debian 12's rpm warns that it installs on a Debian system unless told
# --force-debian, which rpm 4.20 no longer knows (and rpmdb, which --initdb runs, never did).
rpm_change_in() { # root, then rpm's arguments
    local into=$1 debian=()
    shift
    ! rpm --force-debian --version >/dev/null 2>&1 || debian=(--force-debian)
    rpm_in "$into" "${debian[@]}" "$@"
}

# Every .rpm passes rpmlint, of plain modes, provides exactly what it says and requires nothing,
# holds its row's stub in rpm's libdir, and the native one runs.
check rpm --requires release
check_rpm() {
    local arch
    for arch in $built; do rpm_of_row_holds "$arch"; done
    say "each provides launcher, launcher(isa), pkgconfig(launcher) and cmake(launcher), and requires nothing"
}

rpm_of_row_holds() { # arch
    local rpm lint isa provides requires libdir stub ran=""
    local -A row
    row_into row "$1"
    rpm=$(release_dir)/${row[rpm]}
    [[ -f $rpm ]] || fail "no ${rpm##*/} for $1"
    # Each rpmlint finds what its own release looks for: a filter that this one never needs is
    # no error.
    lint=$(rpmlint --ignore-unused-rpmlintrc -r "$source/packaging/rpm/rpmlintrc" "$rpm" 2>&1) ||
        fail "rpmlint on ${rpm##*/}: $lint"
    [[ $lint == *" 0 errors, 0 warnings"* ]] || fail "rpmlint on ${rpm##*/}: $lint"
    rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm" | modes_are_plain "$rpm"
    isa=$(rpm --target="${row[name]}" --eval '%{_isa}')
    provides=$(rpm -qp --provides "$rpm" | sort)
    [[ $provides == "cmake(launcher) = $version
launcher = $version-1
launcher$isa = $version-1
pkgconfig(launcher) = $version" ]] || fail "${rpm##*/} provides: $provides"
    requires=$(rpm -qp --requires "$rpm" | grep -v '^rpmlib(' || true)
    [[ -z $requires ]] || fail "${rpm##*/} requires: $requires"
    libdir=$(rpm --target="${row[name]}" --eval '%{_libdir}')
    [[ $libdir == "/usr/${row[rpm_libdir]}" ]] || fail "rpm's libdir for $1 is $libdir"
    unpack_rpm "$rpm" "$scratch/rpm-$1"
    stub=$scratch/rpm-$1/usr/${row[rpm_stubdir]}/launcher
    inspect elf-matches "$stub" "${row[elf]}" || fail "${rpm##*/} holds no $1 stub"
    if [[ $1 == "$host" ]]; then
        echo 'echo "ran in $(pwd -P)"' >"${stub%/*}/launch.sh"
        ran=$(cd / && "$stub")
        [[ $ran == "ran in ${stub%/*}" ]] || fail "the unpacked stub printed '$ran'"
        ran="; $ran"
    fi
    say "${rpm##*/}, $(wc -c <"$rpm") bytes, sha256 $(sha256sum "$rpm" | cut -d' ' -f1), ELF ${row[elf]}$ran"
}

# Every .rpm says "signatures OK" to rpmkeys with the key; at Fedora's _pkgverify_level all, rpm
# installs the signed one, not an unsigned or changed one.
check rpm-signed --requires release
check_rpm_signed() {
    local dist key rpm said rpmroot=$scratch/rpm-signed
    dist=$(release_dir) key=$(release_dir)/${facts[keyring]}.asc
    rm -rf "$rpmroot" "$scratch/rpmdb"
    mkdir -p "$rpmroot" "$scratch/rpmdb"
    rpmkeys --dbpath "$scratch/rpmdb" --import "$key"
    for rpm in "$dist"/*.rpm "$dist"/rpm/*.rpm; do
        said=$(rpmkeys --dbpath "$scratch/rpmdb" --checksig "$rpm" 2>&1)
        [[ $said == "$rpm: digests signatures OK" ]] || fail "rpmkeys: $said"
    done
    as_root rpmkeys --root "$rpmroot" --dbpath /var/lib/rpm --import "$key"
    strict_rpm_installs_signed_only "$rpmroot"
    say "every .rpm says 'digests signatures OK'; at _pkgverify_level all the signed $host .rpm installs"
}

# Fedora's default: nothing installs that is not signed by a key rpm knows.
strict_rpm_installs_signed_only() { # rpm root that knows the key
    local rpmroot=$1 strict=(--define '_pkgverify_level all') what said
    local -A host_row refused
    row_into host_row "$host"
    cp "$(release_dir)/${host_row[rpm]}" "$scratch/changed.rpm"
    inspect flip-middle-byte "$scratch/changed.rpm"
    refused=([unsigned]=$(release_build)/arch/$host/${host_row[rpm]} [changed]=$scratch/changed.rpm)
    for what in unsigned changed; do
        if said=$(rpm_change_in "$rpmroot" "${strict[@]}" -i "${refused[$what]}" 2>&1); then
            fail "rpm installs the $what ${host_row[rpm]}"
        fi
        say "rpm refuses the $what ${host_row[rpm]}: $(tr -s ' \n' ' ' <<<"$said")"
    done
    rpm_change_in "$rpmroot" "${strict[@]}" -i "$(release_dir)/${host_row[rpm]}" ||
        fail "rpm does not install the signed ${host_row[rpm]}"
    rpm_in "$rpmroot" "${strict[@]}" -V launcher || fail "the installed launcher does not verify"
}

# x86_64 + i686, then aarch64 + armv7hl, install into one rpm root side by side, each with its
# own stub behind its own .pc and CMake package; erasing one leaves the other whole, erasing
# both leaves nothing of ours.
check rpm-multilib --requires release
check_rpm_multilib() {
    local rpmroot=$scratch/rpmroot
    rm -rf "$rpmroot"
    mkdir -p "$rpmroot"
    rpm_in "$rpmroot" --initdb
    multilib_pair "$rpmroot" amd64 i386
    multilib_pair "$rpmroot" arm64 armhf
}

multilib_pair() { # rpm root, first arch, second arch
    local rpmroot=$1 arch files=() names=() states verified
    local -A row
    for arch in "$2" "$3"; do
        row_into row "$arch"
        files+=("$(release_dir)/${row[rpm]}")
        names+=("launcher-$version-1.${row[name]}")
    done
    rpm_change_in "$rpmroot" -i --nodeps --ignorearch --ignoreos "${files[@]}" || fail "installing $2 and $3 failed"
    states=$(rpm_in "$rpmroot" -q --qf '[%{FILESTATES:fstate} %{FILENAMES}\n]' "${names[@]}" | grep -v '^normal ' || true)
    [[ -z $states ]] || fail "$2 and $3: files not installed as packaged: $states"
    verified=$(rpm_in "$rpmroot" -V "${names[@]}" 2>&1) || fail "$2 and $3: rpm -V: $verified"
    multilib_finds "$rpmroot" "$2"
    multilib_finds "$rpmroot" "$3"
    rpm_change_in "$rpmroot" -e "${names[0]}"
    verified=$(rpm_in "$rpmroot" -V "${names[1]}" 2>&1) || fail "${names[1]} after erasing ${names[0]}: $verified"
    rpm_change_in "$rpmroot" -e "${names[1]}"
    nothing_of_ours_left "$rpmroot" "$2 and $3"
    say "${names[*]} side by side, each stub behind its own .pc and CMake package; erasing $2 left $3 whole, erasing both left nothing of ours"
}

# In the rpm root, the row's .pc and CMake package name its own stub.
multilib_finds() { # rpm root, arch
    local rpmroot=$1 stub found
    local -A row
    row_into row "$2"
    stub=$rpmroot$(PKG_CONFIG_LIBDIR=$rpmroot/usr/${row[rpm_libdir]}/pkgconfig pkg-config --variable=launcher launcher)
    [[ $stub == "$rpmroot/usr/${row[rpm_stubdir]}/launcher" ]] && inspect elf-matches "$stub" "${row[elf]}" ||
        fail "the $2 launcher.pc names $stub"
    found=$(find_stub NONE "$scratch/find-rpm-$2" -DCMAKE_PREFIX_PATH="$rpmroot/usr" -DLAUNCHER_ARCH="$2") ||
        fail "find_package for $2: $found"
    [[ $found == "$stub" ]] || fail "find_package for $2 gave $found"
}

# Fedora's filesystem package owns the directories it lists; everything else a package
# creates, it owns.
nothing_of_ours_left() { # rpm root, what was erased
    local left dir
    left=$(cd "$1" && find . -mindepth 1 -path ./var -prune -o -print | sed 's|^\./||' | sort)
    while read -r dir; do
        left=$(grep -vx "$dir" <<<"$left" || true)
    done < <(grep -v '^#' "$source/packaging/rpm/filesystem.txt")
    [[ -z $left ]] || fail "erasing $2 left: $left"
}

# dnf installs launcher from rpm/ with gpgcheck and repo_gpgcheck, natively and for aarch64,
# with the key the user placed where launcher.repo names it, and refuses another key there, a
# changed or unsigned repomd.xml and a changed .rpm.
check dnf --requires release
check_dnf() {
    local arch variant
    grep -qx "gpgkey=file://${facts[rpm_key]}" "$(release_dir)/launcher.repo" ||
        fail "launcher.repo does not take the key from ${facts[rpm_key]}: $(cat "$(release_dir)/launcher.repo")"
    for arch in "$host" arm64; do dnf_installs "$arch"; done
    stranger_key "$(gnupg_home dnf-other)" "$scratch/dnf-other.asc" --armor
    for variant in key-other repomd-changed repomd-unsigned rpm-changed; do dnf_refuses "$variant"; done
}

# Installs launcher from REPOSITORY, with the release's launcher.repo pointed at it, into a
# root of its own, NAME; prints what dnf said. The key is the one the user placed where
# launcher.repo says, the root's own copy of that path here (dnf reads a file: key from the
# machine, not from the root it installs into).
dnf_install() { # name, repository, key, then dnf's options
    local root=$scratch/dnf-$1 repo=$2 key=$3 status=0
    shift 3
    rm -rf "$root" "$root.repos"
    mkdir -p "$root" "$root.repos"
    install -D -m 0644 "$key" "$root${facts[rpm_key]}"
    sed -e "s|^baseurl=.*|baseurl=file://$repo|" -e "s|^gpgkey=file://|gpgkey=file://$root|" \
        "$(release_dir)/launcher.repo" >"$root.repos/launcher.repo"
    dnf -y --setopt=reposdir="$root.repos" --installroot "$root" --releasever 1 "$@" \
        install launcher >"$root.log" 2>&1 || status=$?
    # Checking the repository's signature leaves a gpg-agent behind in dnf's cache.
    find "$root" -type d -name pubring -exec gpgconf --homedir {} --kill gpg-agent \;
    grep -E 'Error|checksum' "$root.log" | tr -s ' \n' ' '
    return $status
}

dnf_installs() { # arch
    local -A row
    row_into row "$1"
    dnf_install "$1" "$(release_dir)/rpm" "$(release_dir)/${facts[keyring]}.asc" --forcearch "${row[name]}" >/dev/null ||
        fail "dnf does not install launcher.${row[name]}: $(tail -5 "$scratch/dnf-$1.log")"
    inspect elf-matches "$scratch/dnf-$1/usr/${row[rpm_stubdir]}/launcher" "${row[elf]}" ||
        fail "dnf installed no ${row[name]} stub in /usr/${row[rpm_stubdir]}"
    say "installs launcher.${row[name]} with gpgcheck and repo_gpgcheck"
}

# Another key at launcher.repo's path, or a changed copy of the repository: dnf refuses it.
dnf_refuses() { # what is changed
    local variant=$1 repo=$scratch/dnf-repo-$1 key said
    local -A host_row
    key=$(release_dir)/${facts[keyring]}.asc
    rm -rf "$repo"
    cp -r "$(release_dir)/rpm" "$repo"
    case $variant in
    key-other) key=$scratch/dnf-other.asc ;;
    repomd-changed) sed -i 's|<revision>|<revision>1|' "$repo/repodata/repomd.xml" ;;
    repomd-unsigned) rm "$repo/repodata/repomd.xml.asc" ;;
    rpm-changed) row_into host_row "$host" && inspect flip-middle-byte "$repo/${host_row[rpm]}" ;;
    esac
    if said=$(dnf_install "$variant" "$repo" "$key"); then
        fail "dnf installs from a repository with its $variant"
    fi
    say "refuses $variant: $said"
}

# Each .rpm's latest %changelog entry, as rpm reads it, names the package's version-release and
# its packager, on the day of its build time, which is the commit's.
check rpm-changelog --requires release
check_rpm_changelog() {
    local rpm said built_at changed name wanted day
    day=$(date -u -d "@$(release_epoch)" +%F)
    for rpm in "$(release_dir)"/*.rpm; do
        said=$(rpm -qp --nosignature --qf '%{BUILDTIME}|%{CHANGELOGTIME}|%{CHANGELOGNAME}|%{PACKAGER} - %{VERSION}-%{RELEASE}' "$rpm")
        IFS='|' read -r built_at changed name wanted <<<"$said"
        [[ $built_at == "$(release_epoch)" ]] || fail "${rpm##*/} was built at $built_at, not at the commit's $(release_epoch)"
        [[ $name == "$wanted" ]] || fail "${rpm##*/}'s changelog names '$name', the package '$wanted'"
        [[ $(date -u -d "@$changed" +%F) == "$day" ]] ||
            fail "${rpm##*/}'s changelog is dated $(date -u -d "@$changed" +%F), the commit $day"
    done
    say "every .rpm's changelog names '$wanted' on $day, the commit's day"
}

# Settings and file names are data in the .rpm too, though rpm expands % throughout its recipe:
# a maintainer and a homepage that hold rpm's commands and macros, and a tracked example whose
# name holds a %, spaces and letters outside ASCII, are in the .rpm as given, and no command ran.
check rpm-literal
check_rpm_literal() {
    local dir=$scratch/rpm-literal rpm tag wanted got listing
    local maintainer='Jo %(id -un)%(hostname) <jo@example.org>' homepage='https://launcher.example/%25/%(hostname)/%%'
    local example='examples/hello/100% of %{name} für alle.txt'
    local -A row
    row_into row "$host"
    copy_source "$dir/tree"
    echo 'done' >"$dir/tree/$example"
    commit_tree "$dir/tree" "An example whose name rpm would expand" "$epoch"
    (cmake -S "$dir/tree" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_BUILD_TESTS=OFF \
        -DLAUNCHER_BUILD_BENCH=OFF -DLAUNCHER_MAINTAINER="$maintainer" -DLAUNCHER_HOMEPAGE="$homepage" &&
        cmake --build "$dir/build" --target packages) >"$dir.log" 2>&1 || fail "the packages: $(tail -5 "$dir.log")"
    rpm=$dir/build/${row[rpm]}
    # .rpm's tag | what it must say
    while IFS='|' read -r tag wanted; do
        got=$(rpm_query "$rpm" --qf "%{$tag}")
        [[ $got == "$wanted" ]] || fail "${rpm##*/}'s $tag is '$got', not '$wanted'"
        say "${rpm##*/}'s $tag is '$got'"
    done <<EOF
PACKAGER|$maintainer
URL|$homepage
CHANGELOGNAME|$maintainer - $version-1
EOF
    # Read whole before it is searched, so that grep leaving early cannot fail the pipe.
    listing=$(rpm_query "$rpm" -l)
    grep -qFx "/usr/share/doc/launcher/$example" <<<"$listing" ||
        fail "${rpm##*/} holds no /usr/share/doc/launcher/$example: $(grep examples/hello <<<"$listing")"
    say "${rpm##*/} holds /usr/share/doc/launcher/$example"
}
