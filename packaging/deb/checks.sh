# SPDX-License-Identifier: MIT
# The checks of the .deb packages and their apt repository (sourced by ../check.sh): lintian,
# every architecture's package unpacked into one root, apt installing from the repository and
# refusing it when changed, each package's fields and changelog, the repository's signatures as
# gpgv reads them, and the README's steps that users verify the release and its key with.

# How the checks that treat every format alike unpack a .deb (check-lib.sh's unpack_package): as
# dpkg-deb does, into the directory; its prefix is usr/.
deb_unpack() { # .deb, directory
    dpkg-deb -x "$1" "$2" || fail "cannot unpack ${1##*/}"
    echo "$2/usr"
}

# How a .deb carries the licence notices (sbom/checks.sh's notices): LICENSE and musl's notice in
# its one machine-readable copyright file, the SBOM in its doc directory.
deb_carries_notices() { # .deb, its install prefix unpacked, the notices' array name
    local -n notices_wanted=$3
    local sbom
    inspect deb-copyright "$2/share/doc/launcher/copyright" "${notices_wanted[LICENSE]}" \
        "${notices_wanted[copyright.musl]}" || fail "${1##*/} does not carry LICENSE and musl's notice"
    for sbom in "${!notices_wanted[@]}"; do
        [[ $sbom == @(LICENSE|copyright.musl) ]] && continue
        cmp -s "$2/share/doc/launcher/$sbom" "${notices_wanted[$sbom]}" ||
            fail "${1##*/} holds no /usr/share/doc/launcher/$sbom"
    done
}

# No tag from lintian for any .deb but those overridden, each with its reason: one run for every
# .deb, overrides shown, and any tag but an overridden one (O:) fails the check.
check lintian --requires release
check_lintian() {
    local dist lint tags overridden
    dist=$(release_dir)
    lint=$(lintian --fail-on none -EvIL +pedantic --show-overrides "$dist"/*.deb 2>&1) ||
        fail "lintian: $lint"
    tags=$(grep -v -e '^N:' -e '^O:' -e 'running with root privileges' <<<"$lint" || true)
    [[ -z $tags ]] || fail "lintian: $tags"
    while read -r overridden; do
        say "overridden: $overridden"
    done < <(grep '^O:' <<<"$lint" | sed 's/^O: //' | sort | uniq -c)
    say "no tags on $(ls "$dist"/*.deb | wc -l) packages"
}

# Every .deb is Multi-Arch: same, its entries of plain modes, and it unpacks into one root, where
# no two write different bytes to one path. The root is left for find-package.
check coinstall --requires release --sets-up unpacked
check_coinstall() {
    local root debs deb
    root=$(unpacked_root)
    rm -rf "$root"
    mkdir -p "$root"
    debs=("$(release_dir)"/*.deb)
    ((${#debs[@]} > 1)) || fail "no packages in $(release_dir)"
    for deb in "${debs[@]}"; do
        [[ $(dpkg-deb -f "$deb" Multi-Arch) == same ]] || fail "${deb##*/} is not Multi-Arch: same"
        dpkg-deb --fsys-tarfile "$deb" | inspect tar-entries - | modes_are_plain "$deb"
        unpack_beside "$deb" "$root"
    done
    say "${#debs[@]} packages unpacked into one root; every shared path holds the same bytes"
}

# Unpacks a .deb into ROOT, failing where a file there already holds other bytes.
unpack_beside() { # deb, root
    local unpacked=$scratch/unpacked file
    rm -rf "$unpacked"
    dpkg-deb -x "$1" "$unpacked"
    while IFS= read -r -d '' file; do
        if [[ -e $2/$file ]]; then
            cmp -s "$2/$file" "$unpacked/$file" ||
                fail "${1##*/} writes other bytes to /${file#./} than a package before it"
        else
            mkdir -p "$(dirname "$2/$file")"
            cp -p "$unpacked/$file" "$2/$file"
        fi
    done < <(cd "$unpacked" && find . -type f -print0)
}

# apt in a Debian minbase chroot installs launcher, launcher:armhf and launcher:arm64 through
# launcher.sources, and the stub runs; it refuses a changed InRelease, one signed by another
# key, and a changed .deb.
check apt --requires release
check_apt() {
    [[ $(id -u) == 0 ]] || fail "the apt check installs into a chroot, and needs root"
    make_apt_chroot
    apt_installs
    apt_refuses inrelease-changed
    apt_refuses other-key
    apt_refuses deb-changed
}

apt_chroot() { echo "$scratch/apt-root"; }

# A Debian minbase root of this machine's release, made from its mirror once a run, with the
# release in /srv/release and its key where launcher.sources names it; apt in it sees nothing
# else, as a user's file: mirror of our release.
make_apt_chroot() {
    local suite base chroot
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    base=$scratch/$suite-minbase.tar chroot=$(apt_chroot)
    if [[ ! -s $base ]]; then
        # mmdebstrap writes a tarball where the name ends in .tar, a directory elsewhere.
        rm -rf "${base%.tar}.new.tar"
        mmdebstrap --quiet --variant=minbase "$suite" "${base%.tar}.new.tar" >"$scratch/mmdebstrap.log" 2>&1 ||
            fail "mmdebstrap: $(tail -5 "$scratch/mmdebstrap.log")"
        mv "${base%.tar}.new.tar" "$base"
    fi
    rm -rf "$chroot"
    mkdir -p "$chroot"
    tar -C "$chroot" -xf "$base"
    rm -f "$chroot"/etc/apt/sources.list "$chroot"/etc/apt/sources.list.d/*
    cp -r "$(release_dir)" "$chroot/srv/release"
    mkdir -p "$chroot/etc/apt/keyrings"
    cp "$(release_dir)/${facts[keyring]}.pgp" "$chroot/etc/apt/keyrings/"
}

in_root() { # command...: run in the chroot, with /proc and /dev, in a mount namespace of its own
    unshare --mount --propagation private sh -c 'mount -t proc proc "$1/proc" &&
        mount --rbind /dev "$1/dev" && exec chroot "$@"' sh "$(apt_chroot)" "$@"
}

use_repository() { # directory in the chroot: the only source, with nothing of another fetched
    sed "s|^URIs: .*|URIs: file:$1|" "$(release_dir)/launcher.sources" \
        >"$(apt_chroot)/etc/apt/sources.list.d/launcher.sources"
    in_root sh -c 'apt-get clean && rm -rf /var/lib/apt/lists/*'
}

apt_installs() {
    local said arch ran
    local -A row host_row
    use_repository /srv/release/apt
    said=$(in_root apt-get update 2>&1) || fail "apt-get update: $said"
    ! grep -qE '^(W|E):' <<<"$said" || fail "apt-get update warned: $said"
    in_root dpkg --add-architecture armhf
    in_root dpkg --add-architecture arm64
    in_root apt-get update >/dev/null 2>&1 || fail "apt-get update with armhf and arm64 failed"
    in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y launcher launcher:armhf launcher:arm64 \
        >"$scratch/apt-install.log" 2>&1 || fail "apt-get install: $(tail -5 "$scratch/apt-install.log")"
    for arch in "$host" armhf arm64; do
        row_into row "$arch"
        inspect elf-matches "$(apt_chroot)/usr/${row[multiarch_stubdir]}/launcher" "${row[elf]}" ||
            fail "apt installed no $arch stub in /usr/${row[multiarch_stubdir]}"
    done
    row_into host_row "$host"
    ran=$(in_root sh -c "mkdir -p /opt/app && cp /usr/${host_row[multiarch_stubdir]}/launcher /opt/app/app &&
        echo 'echo \"ran in \$(pwd)\"' >/opt/app/launch.sh && cd / && /opt/app/app")
    [[ $ran == "ran in /opt/app" ]] || fail "the stub apt installed printed '$ran'"
    say "installs launcher, launcher:armhf and launcher:arm64 from launcher.sources; the $host stub $ran"
}

# A changed copy of the repository, the only source: apt refuses it, at update or, for a
# changed .deb, at install.
apt_refuses() { # what is changed
    local variant=$1 repo=/srv/$1 dists status=0 said other
    local -A host_row
    cp -r "$(apt_chroot)/srv/release/apt" "$(apt_chroot)$repo"
    dists=$(apt_chroot)$repo/dists/${facts[suite]}
    case $variant in
    inrelease-changed) sed -i 's/^Label: launcher$/Label: launcher2/' "$dists/InRelease" ;;
    other-key)
        other=$(gnupg_home apt-other)
        new_key "$other" "someone else <other@launcher.test>"
        rm "$dists/Release.gpg"
        gpg --homedir "$other" --batch --yes --clear-sign --output "$dists/InRelease" "$dists/Release"
        gpgconf --homedir "$other" --kill gpg-agent
        ;;
    deb-changed)
        row_into host_row "$host"
        inspect flip-middle-byte "$(apt_chroot)$repo/pool/main/l/launcher/${host_row[deb]}"
        ;;
    esac
    use_repository "$repo"
    said=$(in_root apt-get update 2>&1) || status=$?
    if ((status == 0)) && [[ $variant == deb-changed ]]; then
        said=$(in_root apt-get install -y --reinstall launcher 2>&1) || status=$?
    fi
    ((status != 0)) || fail "apt accepts the repository with its $variant: $said"
    say "refuses $variant: $(grep -E '^(E|W):' <<<"$said" | tr -s ' \n' ' ')"
}

# Each .deb's fields and changelog as dpkg and its readers take them: Installed-Size is the KiB
# that dpkg-gencontrol counts over the package's tree, and the changelog's latest entry, as
# dpkg-parsechangelog reads it, names the package's version and maintainer at the commit's time.
check deb-control --requires release
check_deb_control() {
    local deb
    for deb in "$(release_dir)"/*.deb; do deb_control_holds "$deb"; done
    say "every .deb's Installed-Size is dpkg-gencontrol's, its changelog of $version at $(date -u -d "@$(release_epoch)" -R)"
}

deb_control_holds() { # deb
    local deb=$1 unpacked=$scratch/deb-control kib field wanted
    local -A said expected
    rm -rf "$unpacked"
    mkdir -p "$unpacked"
    dpkg-deb --fsys-tarfile "$deb" >"$unpacked/data.tar"
    dpkg-deb --ctrl-tarfile "$deb" >"$unpacked/control.tar"
    kib=$(inspect installed-size "$unpacked/data.tar" "$unpacked/control.tar")
    [[ $(dpkg-deb -f "$deb" Installed-Size) == "$kib" ]] ||
        fail "${deb##*/} gives Installed-Size $(dpkg-deb -f "$deb" Installed-Size), dpkg-gencontrol counts $kib KiB"
    dpkg-deb -x "$deb" "$unpacked/root"
    zcat "$unpacked/root/usr/share/doc/launcher/changelog.gz" >"$unpacked/changelog"
    expected=([Source]=$(dpkg-deb -f "$deb" Package) [Version]=$(dpkg-deb -f "$deb" Version)
        [Maintainer]=$(dpkg-deb -f "$deb" Maintainer) [Timestamp]=$(release_epoch))
    for field in "${!expected[@]}"; do
        said[$field]=$(dpkg-parsechangelog -l "$unpacked/changelog" -S "$field")
        wanted=${expected[$field]}
        [[ ${said[$field]} == "$wanted" ]] ||
            fail "${deb##*/}'s changelog gives $field ${said[$field]}, the package $wanted"
    done
}

# apt's two ways of reading the repository agree: gpgv, with the shipped keyring, finds a good
# signature by the release key over Release in Release.gpg, as apt checks a repository without
# InRelease, and in InRelease, whose signed text is Release itself.
check apt-signatures --requires release
check_apt_signatures() {
    local dists ring key said signed=$scratch/InRelease.text
    dists=$(release_dir)/apt/dists/${facts[suite]} ring=$(release_dir)/${facts[keyring]}.pgp
    key=$(release_key)
    said=$(gpgv --status-fd 1 --keyring "$ring" "$dists/Release.gpg" "$dists/Release" 2>&1) ||
        fail "gpgv refuses Release with Release.gpg: $(gpgv_said "$said")"
    signed_by "$key" "Release.gpg" <<<"$said"
    rm -f "$signed"
    said=$(gpgv --status-fd 1 --keyring "$ring" --output "$signed" "$dists/InRelease" 2>&1) ||
        fail "gpgv refuses InRelease: $(gpgv_said "$said")"
    signed_by "$key" InRelease <<<"$said"
    cmp -s "$signed" "$dists/Release" || fail "InRelease signs another text than Release"
    say "gpgv: Release.gpg signs Release, and InRelease's text is Release, both by $key"
}

# What gpgv said for people, without its status lines, on one line.
gpgv_said() { grep -v '^\[GNUPG:\]' <<<"$1" | tr -s ' \n' ' '; }

# gpgv's status on stdin names KEY, the release key, as the primary key that signed.
signed_by() { # fingerprint, what was signed
    local tag rest
    while read -r tag rest; do
        [[ $tag == "[GNUPG:]" && $rest == "VALIDSIG "* ]] || continue
        [[ ${rest##* } == "$1" ]] || fail "$2 is signed by ${rest##* }, not the release key $1"
        return 0
    done
    fail "gpgv gives no VALIDSIG for $2"
}

# The README's steps for users, run as they would run them: its Verifying commands, with the
# fingerprint of the release's "Release key:" line, accept the release and refuse a key file
# that holds a second key of the same name, or another key alone, whose SHA256SUMS.asc signs a
# replaced package; the launcher.sources and launcher.repo that it has users write are those
# the release serves, for the release's URL.
check users-verify --requires release
check_users_verify() {
    local variant
    for variant in honest second-key other-key; do users_verify "$variant"; done
    users_write_the_served_entries
}

# The README's Verifying steps, in a copy of the release's files where VARIANT's attack is
# made; each command run alone, as users type them. An honest release passes every command, an
# attacked one fails at least one.
users_verify() { # variant
    local variant=$1 copy=$scratch/verify-$1 key refused=() accepted=() command said first=""
    key=$(release_key)
    rm -rf "$copy" "$(gnupg_home verify)"
    mkdir -p "$copy"
    mkdir -m 700 -p "$(gnupg_home verify)"
    find "$(release_dir)" -maxdepth 1 -type f -exec cp {} "$copy/" \;
    [[ $variant == honest ]] || attack_release "$copy" "$variant"
    while IFS= read -r -d '' command; do
        if ! said=$(cd "$copy" && GNUPGHOME=$(gnupg_home verify) key=$key bash -o pipefail -c "$command" 2>&1); then
            refused+=("${command%% *}")
            first=${first:-$(tr -s ' \n' ' ' <<<"$said")}
        else
            accepted+=("${command%% *}")
        fi
    done < <(verifying_commands)
    if [[ $variant == honest ]]; then
        ((${#refused[@]} == 0)) || fail "the README's Verifying steps refuse the release at ${refused[*]}: $first"
        say "the README's Verifying steps accept the release signed by $key"
    else
        ((${#refused[@]})) || fail "the README's Verifying steps accept $variant: a key file $(attack_of "$variant"), which signed SHA256SUMS over a changed .deb"
        say "the README's Verifying steps refuse $variant at ${refused[*]} (${accepted[*]:-none} accept it): $first"
    fi
}

# The commands of the README's first sh block under "### Verifying", NUL-separated, a line that
# ends in a pipe joined with the next; its comments and `key=` line left out, the key is given.
verifying_commands() {
    sed -n '/^### Verifying$/,/^### /p' "$source/README.md" | sed -n '/^```sh$/,/^```$/{/^```/!p;/^```$/q}' |
        grep -v -e '^#' -e '^key=' | sed -e ':a' -e '/|$/{N;s/\n */ /;ba' -e '}' | tr '\n' '\0'
}

attack_of() { # variant
    case $1 in
    second-key) echo "with a second key of the release key's name" ;;
    other-key) echo "of another key of the release key's name" ;;
    esac
}

# A second key, under the release key's user ID, signs a SHA256SUMS that lists a replaced .deb,
# in the copy: added to the key file (second-key), or in its place (other-key).
attack_release() { # copy, variant
    local copy=$1 other ring uid file
    local -A host_row
    other=$(gnupg_home verify-other) ring=$1/${facts[keyring]}.pgp
    uid=$(gpg --homedir "$(gnupg_home verify)" --batch --with-colons --show-keys "$ring" 2>/dev/null |
        awk -F: '$1 == "uid" { print $10; exit }')
    new_key "$other" "$uid"
    if [[ $2 == second-key ]]; then
        gpg --homedir "$other" --batch --export >>"$ring"
    else
        gpg --homedir "$other" --batch --export >"$ring"
    fi
    row_into host_row "$host"
    inspect flip-middle-byte "$copy/${host_row[deb]}"
    for file in "${host_row[deb]}" "${ring##*/}"; do
        (cd "$copy" && sed -i "s|^[0-9a-f]*  $file\$|$(sha256sum "$file")|" SHA256SUMS)
    done
    gpg --homedir "$other" --batch --yes --armor --detach-sign --output "$copy/SHA256SUMS.asc" "$copy/SHA256SUMS"
    gpgconf --homedir "$other" --kill gpg-agent
}

# launcher.sources and launcher.repo as the README has users write them, for the release's URL,
# are the release's, byte for byte.
users_write_the_served_entries() {
    local file written
    local -A settings
    release_settings settings
    for file in launcher.sources launcher.repo; do
        written=$(sed -n "/\/$file <<EOF\$/,/^EOF\$/{//!p}" "$source/README.md")
        [[ -n $written ]] || fail "the README does not give $file for users to write"
        written=${written//'$url'/${settings[LAUNCHER_RELEASE_URL]}}
        cmp -s <(echo "$written") "$(release_dir)/$file" ||
            fail "the README's $file is not the release's: $(diff <(echo "$written") "$(release_dir)/$file" | tr '\n' ' ')"
    done
    say "the README's launcher.sources and launcher.repo, for ${settings[LAUNCHER_RELEASE_URL]}, are the release's"
}
