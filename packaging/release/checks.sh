# SPDX-License-Identifier: MIT
# The checks of the signed release directory (sourced by ../check.sh): the fixture that makes it
# as a maintainer does, from two copies of the source; the same bytes from both; signatures that
# refuse what they must; a release that survives being killed; the aarch64 presets; and a glibc
# build, which makes no packages.

# The second copy of the source, under a path with spaces; and a copy's glibc build.
second_source() { echo "$scratch/a/longer/path with spaces/two"; }
glibc_build() { echo "$1/build/glibc"; } # copy of the source

# The fingerprint of the secret key in a GNUPGHOME.
key_of() { gpg --homedir "$1" --batch --with-colons --list-secret-keys 2>/dev/null | inspect fingerprint; }

# dist's arguments for a release of the fixture's build tree into DIR, as the dist target makes it.
release_arguments() { # array name, directory
    local -n arguments=$1
    arguments=(-DSOURCE_DIR="$(release_source)" -DBUILD_DIR="$(release_build)" -DDIST_DIR="$2"
        -DEPOCH="$(release_epoch)" -P "$source/packaging/release/dist.cmake")
}

# The settings that the fixture's release publishes, as a maintainer's user preset sets them.
release_settings() { # array name: setting → value
    local -n release_settings_into=$1
    release_settings_into=([LAUNCHER_RELEASE_URL]=https://release.launcher.test/launcher
        [LAUNCHER_IMAGE]=registry.launcher.test/launcher
        [LAUNCHER_MAINTAINER]="Launcher Release Test <release@launcher.test>"
        [LAUNCHER_HOMEPAGE]=https://launcher.test/)
}

# The first-release steps of docs/releasing.md in a copy, with a key made before: its
# fingerprint on the README's "Release key:" line, committed a second after the tree; then the
# example user preset, filled in with the fixture's settings and the key. Prints the preset's
# name.
first_release() { # tree, fingerprint
    local tree=$1 preset variables name
    local -A settings
    release_settings settings
    settings[LAUNCHER_SIGNING_KEY]=$2
    sed -i "s/^Release key: .*/Release key: $2/" "$tree/README.md"
    # A second after the source's commit, so never in the future: the release signs at its
    # commit's time, and sqv refuses a signature made later than now.
    commit_tree "$tree" "The release key" "$((epoch + 1))"
    preset=$tree/packaging/release/CMakeUserPresets.example.json
    variables='{}'
    for name in "${!settings[@]}"; do
        variables=$(jq --arg name "$name" --arg value "${settings[$name]}" '.[$name] = $value' <<<"$variables")
    done
    # The example names every setting a release needs, and nothing else, for a maintainer to fill.
    jq -e --argjson variables "$variables" '.configurePresets[0].cacheVariables | keys == ($variables | keys)' \
        "$preset" >/dev/null || fail "${preset#"$tree/"} does not set exactly $(jq -r 'keys | join(", ")' <<<"$variables")"
    jq --argjson variables "$variables" '.configurePresets[0].cacheVariables = $variables' \
        "$preset" >"$tree/CMakeUserPresets.json" || fail "${preset#"$tree/"} is no user preset as JSON"
    jq -r '.workflowPresets[0].name' "$tree/CMakeUserPresets.json"
}

# Copies the source to TREE and makes there, as docs/releasing.md's first release, the signed
# release, then builds the glibc stub. The first copy builds as many jobs at once as
# CMAKE_BUILD_PARALLEL_LEVEL says, or as we have CPUs; the second one job at a time on one CPU,
# under another umask, time zone and locale. The release takes its time from its commit, as a
# maintainer's does.
build_copy() { # tree, fingerprint
    local run=() preset
    copy_source "$1"
    preset=$(first_release "$1" "$2")
    (
        cd "$1"
        unset SOURCE_DATE_EPOCH
        export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
        if [[ $1 == "$(second_source)" ]]; then
            umask 077
            export TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 CMAKE_BUILD_PARALLEL_LEVEL=1
            run=(taskset -c "$(idlest_cpu)")
        fi
        "${run[@]}" cmake --workflow --preset "$preset"
        cmake --preset glibc -DLAUNCHER_BUILD_TESTS=OFF -DLAUNCHER_BUILD_BENCH=OFF
        cmake --build --preset glibc --target launcher
    ) >"$1.log" 2>&1 || fail "building in $1 failed: $(tail -20 "$1.log")"
}

# The CPU, of those we may run on, that was idlest over the last second: a build held to one
# CPU takes one that others leave free, not always the first.
idlest_cpu() {
    local -A allowed=() before=()
    local ranges range cpu ticks best="" most=-1
    IFS=, read -ra ranges < <(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
    for range in "${ranges[@]}"; do
        for ((cpu = ${range%-*}; cpu <= ${range#*-}; cpu++)); do allowed[$cpu]=1; done
    done
    while read -r cpu ticks; do before[$cpu]=$ticks; done < <(idle_ticks)
    sleep 1
    while read -r cpu ticks; do
        [[ -n ${allowed[$cpu]-} ]] && ((ticks - before[$cpu] > most)) || continue
        best=$cpu most=$((ticks - before[$cpu]))
    done < <(idle_ticks)
    echo "$best"
}
# Each CPU's number and the ticks it has spent idle or waiting for I/O, from /proc/stat.
idle_ticks() { awk '/^cpu[0-9]/ { print substr($1, 4), $5 + $6 }' /proc/stat; }

# The fixture: the signed release (with a throwaway key) and a glibc build, from two copies of
# the source. Where this machine's Debian cannot build every row, the release is of those it
# can, and says that it is partial.
check make --every-row --sets-up release
check_make() {
    local one two dist gnupg key partial="" tree
    one=$(release_source) two=$(second_source) dist=$(release_dir) gnupg=$(release_gnupg)
    [[ -n $epoch ]] || fail "$source is not a git checkout"
    if [[ $built != "$(table)" ]]; then
        export LAUNCHER_PARTIAL_RELEASE=ON
        partial="; PARTIAL: it lacks"
    fi
    new_key "$gnupg" "launcher release test key <release@launcher.test>"
    key=$(key_of "$gnupg")
    export GNUPGHOME=$gnupg
    for tree in "$one" "$two"; do build_copy "$tree" "$key"; done
    gpgconf --homedir "$gnupg" --kill gpg-agent
    ! grep -h -e 'jobserver unavailable' -e 'Macro expanded in comment' "$one.log" "$two.log" ||
        fail "the builds warned"
    grep -q "signed by $key$partial" "$one.log" ||
        fail "the release does not say that it is signed${partial:+ and partial}"
    release_is_whole "$dist"
    release_carries_settings "$dist" "$key"
    say "$(wc -l <"$dist/SHA256SUMS") files in $dist and in '$two/build/dist', signed by $key"
}

# What the release publishes names the maintainer's settings, not a placeholder, and its README
# the key that signed it.
release_carries_settings() { # release directory, fingerprint
    local dist=$1 deb rpm readme
    local -A settings row
    release_settings settings
    row_into row "$host"
    deb=$dist/${row[deb]} rpm=$dist/${row[rpm]}
    grep -qx "URIs: ${settings[LAUNCHER_RELEASE_URL]}/apt" "$dist/launcher.sources" ||
        fail "launcher.sources does not name the release URL: $(cat "$dist/launcher.sources")"
    grep -qx "baseurl=${settings[LAUNCHER_RELEASE_URL]}/rpm" "$dist/launcher.repo" ||
        fail "launcher.repo does not name the release URL: $(cat "$dist/launcher.repo")"
    [[ $(dpkg-deb -f "$deb" Maintainer) == "${settings[LAUNCHER_MAINTAINER]}" &&
        $(dpkg-deb -f "$deb" Homepage) == "${settings[LAUNCHER_HOMEPAGE]}" ]] ||
        fail "${deb##*/} names $(dpkg-deb -f "$deb" Maintainer Homepage | tr '\n' ' ')"
    [[ $(rpm -qp --qf '%{PACKAGER}|%{URL}' "$rpm") == "${settings[LAUNCHER_MAINTAINER]}|${settings[LAUNCHER_HOMEPAGE]}" ]] ||
        fail "${rpm##*/} names $(rpm -qp --qf '%{PACKAGER} %{URL}' "$rpm")"
    readme=$(tar -xzOf "$dist/${row[archive]}" "${row[archive]%.tar.gz}/share/doc/launcher/README.md")
    grep -qx "Release key: $2" <<<"$readme" || fail "the release's README does not give its key $2"
    say "the release names ${settings[LAUNCHER_RELEASE_URL]}, ${settings[LAUNCHER_MAINTAINER]} and key $2"
}

# Every file of the release is listed in SHA256SUMS, with its sum, and every package is there.
release_is_whole() { # release directory
    local dist=$1 listed arch format
    local -A row
    (cd "$dist" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not match"
    listed=$(cut -d' ' -f3 "$dist/SHA256SUMS")
    [[ $listed == "$(cd "$dist" && find . -type f ! -name 'SHA256SUMS*' | cut -c3- | LC_ALL=C sort)" ]] ||
        fail "SHA256SUMS does not list every file of the release"
    for arch in $built; do
        row_into row "$arch"
        for format in $formats; do
            [[ -f $dist/${row[$format]} ]] || fail "the release has no ${row[$format]}, $arch's package in format $format"
        done
    done
    for file in "${facts[keyring]}.pgp" "${facts[keyring]}.asc" SHA256SUMS.asc "${facts[image_archive]}" \
        "${facts[source_tarball]}" "${facts[source_tarball]}.asc" launcher.sources launcher.repo; do
        [[ -f $dist/$file ]] || fail "the release has no $file"
    done
}

# Both copies gave the same release directory (signatures, repositories and image included) and
# executables, byte for byte. It reads the glibc build that glibc-refuses builds in.
check reproducible --requires release --lock release-glibc
check_reproducible() {
    local one two file
    one=$(release_source) two=$(second_source)
    diff -r "$(release_dir)" "$two/build/dist" || fail "the release directories of the two copies differ"
    for file in "$(release_dir)"/* "$(release_build)"/arch/*/launcher "$(glibc_build "$one")/launcher"; do
        [[ -f $file ]] || continue # the repositories and the image: diff compared them
        cmp "$file" "$two${file#"$one"}" || fail "$file differs between the copies"
        say "${file#"$one/"}, $(wc -c <"$file") bytes, sha256 $(sha256sum "$file" | cut -d' ' -f1)"
    done
}

# gpgv and sqv accept SHA256SUMS.asc with the shipped key, and refuse it for a changed
# SHA256SUMS and for another key; without a key the signed preset refuses, as it does an ECDSA
# key, and a release says in one line that it is unsigned. It and interrupted each make a release
# from the fixture's build tree, which makes one at a time.
check signatures --requires release --lock release-build
check_signatures() {
    local dist keyring shipped
    dist=$(release_dir) keyring=${facts[keyring]}
    shipped=$(gpg --homedir "$(release_gnupg)" --batch --with-colons --show-keys "$dist/$keyring.pgp" |
        inspect fingerprint)
    [[ $shipped == "$(key_of "$(release_gnupg)")" ]] || fail "the release ships key $shipped, not the one that signed it"
    cmp <(gpg --homedir "$(release_gnupg)" --batch --dearmor <"$dist/$keyring.asc") "$dist/$keyring.pgp" ||
        fail "$keyring.asc and $keyring.pgp are not the same key"
    verifiers_refuse_tampering "$dist"
    signed_preset_refuses
    unsigned_release_says_so
    gpgconf --homedir "$(release_gnupg)" --kill gpg-agent
    say "gpgv and sqv accept SHA256SUMS.asc by $shipped"
}

# Each verifier accepts the release's SHA256SUMS.asc, and refuses it for a changed SHA256SUMS
# and for another key.
verifiers_refuse_tampering() { # release directory
    local dist=$1 ring=$1/${facts[keyring]}.pgp tampered=$scratch/tampered tool
    stranger_key "$(gnupg_home other)" "$scratch/other.pgp"
    rm -rf "$tampered"
    mkdir -p "$tampered"
    cp "$dist/SHA256SUMS" "$dist/SHA256SUMS.asc" "$tampered/"
    sed -i '1s/^./x/' "$tampered/SHA256SUMS"
    for tool in gpgv sqv; do
        "$tool" --keyring "$ring" "$dist/SHA256SUMS.asc" "$dist/SHA256SUMS" >/dev/null 2>&1 ||
            fail "$tool refuses the release's SHA256SUMS.asc"
        verifier_refuses "$tool" "$ring" "$tampered" "a changed SHA256SUMS"
        verifier_refuses "$tool" "$scratch/other.pgp" "$dist" "another key"
    done
}

verifier_refuses() { # tool, keyring, directory of SHA256SUMS and its signature, what is wrong
    local said
    if said=$("$1" --keyring "$2" "$3/SHA256SUMS.asc" "$3/SHA256SUMS" 2>&1); then
        fail "$1 accepts SHA256SUMS.asc with $4"
    fi
    say "$1 refuses $4: $(tr -s ' \n' ' ' <<<"$said")"
}

# Without a key, the signed preset refuses, saying what to set; an ECDSA key, which signs
# differently each time, it refuses before anything is built.
signed_preset_refuses() {
    local said ecdsa
    ecdsa=$(gnupg_home ecdsa)
    if said=$(cd "$(release_source)" && env -u LAUNCHER_SIGNING_KEY cmake --preset signed -B "$scratch/nokey" 2>&1); then
        fail "the signed preset configured without LAUNCHER_SIGNING_KEY"
    fi
    grep -q 'LAUNCHER_SIGNING_KEY=<fingerprint>' <<<"$said" ||
        fail "the signed preset failed without saying what to set: $said"
    new_key "$ecdsa" "ecdsa <ecdsa@launcher.test>" nistp256
    if said=$(cd "$(release_source)" && env -u SOURCE_DATE_EPOCH GNUPGHOME="$ecdsa" LAUNCHER_SIGNING_KEY="$(key_of "$ecdsa")" \
        cmake --preset signed -B "$scratch/ecdsa" 2>&1); then
        fail "the signed preset configured with an ECDSA key"
    fi
    gpgconf --homedir "$ecdsa" --kill gpg-agent
    said=$(tr -s ' \n' ' ' <<<"$said")
    [[ $said == *"differ each time"*Ed25519* ]] ||
        fail "the signed preset refused an ECDSA key without saying why and what to use: $said"
}

unsigned_release_says_so() {
    local said release=()
    release_arguments release "$scratch/unsigned"
    said=$(cmake "${release[@]}" 2>&1) || fail "an unsigned release failed: $said"
    [[ $(grep -c UNSIGNED <<<"$said") == 1 ]] || fail "the unsigned release does not say once that it is: $said"
    [[ -z $(find "$scratch/unsigned" -name '*.asc' -o -name InRelease -o -name '*.gpg' -o -name '*.pgp') ]] ||
        fail "the unsigned release is signed: $said"
    say "without a key: $(grep UNSIGNED <<<"$said")"
}

# The same, from the second copy's build tree: both copies are one commit, at one time.
second_release_arguments() { # array name, directory
    local -n second_arguments=$1
    release_arguments second_arguments "$2"
    second_arguments=("${second_arguments[@]/#-DSOURCE_DIR=*/"-DSOURCE_DIR=$(second_source)"}")
    second_arguments=("${second_arguments[@]/#-DBUILD_DIR=*/"-DBUILD_DIR=$(second_build)"}")
}
second_build() {
    local one
    one=$(release_build)
    echo "$(second_source)${one#"$(release_source)"}"
}

# A release killed at several points leaves the last one whole (or none), a rerun succeeds
# without cleaning and removes what the killed ones left, and a second release into the same
# directory from either build tree, or a second build of the packages in the same build tree,
# stops at once, saying why.
check interrupted --requires release --lock release-build --lock release-second
check_interrupted() {
    local into=$scratch/interrupted delay release=() left
    rm -rf "$into"
    mkdir -p "$into"
    release_arguments release "$into/dist"
    cmake "${release[@]}" >"$into.log" 2>&1 || fail "the first release failed: $(tail -5 "$into.log")"
    # Killed with its whole process group, as a terminal's interrupt or a CI timeout does.
    for delay in 1 4 8 12 16; do
        setsid cmake "${release[@]}" >/dev/null 2>&1 &
        sleep "$delay"
        kill -KILL -- "-$!" 2>/dev/null || true
        wait "$!" 2>/dev/null || true
        release_left_whole "$into/dist" "a kill after $delay s"
        say "killed after $delay s: $([[ -d $into/dist ]] && echo "the last release is whole" || echo "no release")"
    done
    cmake "${release[@]}" >"$into.log" 2>&1 || fail "a release after the interruptions failed: $(tail -5 "$into.log")"
    release_left_whole "$into/dist" "a rerun"
    left=$(cd "$into" && ls -d dist?* 2>/dev/null | grep -vx dist.lock || true)
    [[ -z $left ]] || fail "a rerun left beside the release what the killed ones made: $left"
    second_release_stops "$into"
    second_packages_build_stops "$into"
}

# A build of the packages while another makes them in the same tree stops at once, saying so:
# the other is stood for by a CMake that holds the tree's lock as a packages build does.
second_packages_build_stops() { # directory
    local holder said
    echo 'file(LOCK "${LOCK}" GUARD PROCESS)
file(TOUCH "${HELD}")
execute_process(COMMAND sleep 60)' >"$1.hold.cmake"
    rm -f "$1.held"
    setsid cmake -DLOCK="$(release_build)/packages.lock" -DHELD="$1.held" -P "$1.hold.cmake" &
    holder=$!
    appears "$1.held" "$holder" || fail "the stand-in never held the packages lock"
    if said=$(cmake --build "$(release_build)" --target packages 2>&1); then
        kill -- "-$holder"
        fail "a build of the packages ran while another held the tree"
    fi
    kill -- "-$holder"
    wait "$holder" 2>/dev/null || true
    said=$(tr -s ' \n' ' ' <<<"$said")
    [[ $said == *"another build is making the $host packages"* ]] ||
        fail "the second build of the packages stopped without saying why: $said"
    said=${said#*another build}
    said=${said%% gmake*}
    say "a second build of the packages at once stops: another build${said%% Call Stack*}"
}

# Whether a path matching PATTERN appears within a minute, while process PID runs: a process
# under load may take a while to reach its lock.
appears() { # pattern, pid
    local _
    for _ in {1..600}; do
        compgen -G "$1" >/dev/null && return 0
        kill -0 "$2" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# What a user finds: a release whose every sum matches, or none.
release_left_whole() { # release directory, after what
    [[ ! -e $1 ]] || (cd "$1" && sha256sum -c --quiet SHA256SUMS) ||
        fail "after $2, $1 is not a whole release: $(ls "$1" | head -5)"
}

# Two at once into one directory, from the same build tree or from the other copy's: the second
# stops while the first runs, saying so, and the first is not disturbed.
second_release_stops() { # directory
    local into=$1 first said from tree release=() second=()
    release_arguments release "$into/dist"
    for from in second_release release; do
        tree="the same build tree"
        [[ $from == release ]] || tree="the other copy's build tree"
        "${from}_arguments" second "$into/dist"
        # The first holds the lock once it has made its directory beside the release.
        rm -rf "$into"/dist.partial*
        cmake "${release[@]}" >"$into.first.log" 2>&1 &
        first=$!
        appears "$into/dist.partial*" "$first" ||
            fail "the first release made no partial directory: $(tail -5 "$into.first.log")"
        if said=$(cmake "${second[@]}" 2>&1); then
            fail "a second release from $tree ran beside the first"
        fi
        kill -0 "$first" 2>/dev/null || fail "a second release from $tree waited for the first to end"
        wait "$first" || fail "the first release failed beside a second from $tree: $(tail -5 "$into.first.log")"
        release_left_whole "$into/dist" "two at once"
        said=$(tr -s ' \n' ' ' <<<"$said")
        [[ $said == *"another release is being made into $into/dist"* ]] ||
            fail "the second release from $tree stopped without saying why: $said"
        said=${said#*(message): }
        say "a second release at once, from $tree, stops: ${said%% Call Stack*}"
    done
}

# A release says, as it goes, each stage that it is done with and how long that took; the
# fixture's signed one says so of its signature too.
check progress --requires release --lock release-build
check_progress() {
    local into=$scratch/progress release=() stage
    rm -rf "$into"
    release_arguments release "$into/dist"
    cmake "${release[@]}" >"$into.log" 2>&1 || fail "the release failed: $(tail -5 "$into.log")"
    for stage in "packages and SBOMs of" "the deb repository, apt/" "the rpm repository," \
        "the image, oci/ and ${facts[image_archive]}" "the source tarball, ${facts[source_tarball]}" \
        "SHA256SUMS of"; do
        says_stage "$into.log" "$stage"
    done
    says_stage "$(release_source).log" "SHA256SUMS.asc, signed by"
    say "$(grep -hE -- '^-- dist: .* s\)$' "$into.log" "$(release_source).log" | cut -c4- | paste -sd';')"
}
says_stage() { # log, stage
    grep -qE "^-- dist: (.* )?$2.* \([0-9]+\.[0-9] s\)$" "$1" ||
        fail "the release said nothing of '$2' with its time: $(grep -- '-- dist:' "$1" | tr '\n' ' ')"
}

# The release directory as a maintainer may find it: replaced where it holds a release, or is an
# empty directory; followed where it is a symbolic link, the link left as it was; put back where
# a killed release left it aside as dist.old, before a failing release can remove it; and left
# alone, the release refused with its name and what to do, where it is anything else. A release
# that fails leaves no partial directory.
check release-dir --requires release --lock release-build
check_release_dir() {
    local states=$scratch/states kind outcome wanted dir said tree left release=()
    rm -rf "$states"
    mkdir -p "$states/empty-build"
    while IFS='|' read -r kind outcome wanted; do
        dir=$states/$kind tree=$(release_build)
        mkdir -p "$dir"
        make_release_dir_state "$kind" "$dir"
        # A release that fails once it has its directory: from a build tree that made nothing.
        [[ $kind != *-failing ]] || tree=$states/empty-build
        release_arguments release "$dir/dist"
        release=("${release[@]/#-DBUILD_DIR=*/"-DBUILD_DIR=$tree"}")
        if said=$(cmake "${release[@]}" 2>&1); then
            [[ $outcome == made ]] || fail "$kind: the release replaced it: $(tail -1 <<<"$said")"
            said=$(tail -1 <<<"$said")
        else
            [[ $outcome == refused ]] || fail "$kind: the release failed: $said"
        fi
        said=$(tr -s ' \n' ' ' <<<"$said")
        [[ $said == *"$wanted"* ]] || fail "$kind: the release did not say '$wanted': $said"
        release_dir_state_holds "$kind" "$dir"
        left=$(cd "$dir" && ls -d dist.partial* 2>/dev/null || true)
        [[ -z $left ]] || fail "$kind: the release left $left"
        said=${said#*message): }
        said=${said#-- }
        said=${said%%; UNSIGNED*}
        say "$kind: ${said%% Call Stack*}"
    done <<EOF
previous|made|files and SHA256SUMS in $states/previous/dist;
empty|made|files and SHA256SUMS in $states/empty/dist;
link|made|files and SHA256SUMS in $states/link/served (which $states/link/dist links to);
other-files|refused|$states/other-files/dist holds files, and no SHA256SUMS of a release of launcher: it is not a release, and the release would replace it: move it away, or set LAUNCHER_DIST_DIR
unlisted|refused|$states/unlisted/dist holds notes.txt, which its SHA256SUMS does not list
file|refused|$states/file/dist is not a directory
dangling-link|refused|$states/dangling-link/dist is a symbolic link to nothing
aside-failing|refused|dist.old put back as $states/aside-failing/dist
EOF
}

# Makes in DIR the state KIND of the release directory DIR/dist.
make_release_dir_state() { # kind, dir
    local dist=$2/dist
    case $1 in
    previous) cp -a "$(release_dir)" "$dist" ;;
    empty) mkdir "$dist" ;;
    link) mkdir "$2/served" && ln -s served "$dist" ;;
    other-files) mkdir "$dist" && echo "someone's notes" >"$dist/notes.txt" ;;
    unlisted) cp -a "$(release_dir)" "$dist" && echo "someone's notes" >"$dist/notes.txt" ;;
    file) echo "someone's notes" >"$dist" ;;
    dangling-link) ln -s served "$dist" ;;
    # Killed between the last two renames: the last release aside, the next one's partial beside.
    aside-failing) cp -a "$(release_dir)" "$dist.old" && mkdir "$dist.partial" "$dist.partial-killed" ;;
    esac
}

# Fails unless DIR holds, after the release, what it should for KIND.
release_dir_state_holds() { # kind, dir
    local dist=$2/dist
    case $1 in
    previous | empty) [[ -f $dist/SHA256SUMS ]] && release_left_whole "$dist" "$1" ;;
    link) [[ -L $dist && -f $2/served/SHA256SUMS && ! -e $2/served.old ]] && release_left_whole "$2/served" "$1" ;;
    other-files | unlisted) [[ -f $dist/notes.txt ]] ;;
    file) [[ -f $dist && $(cat "$dist") == "someone's notes" ]] ;;
    dangling-link) [[ -L $dist && ! -e $2/served ]] ;;
    aside-failing) [[ -f $dist/SHA256SUMS && ! -e $dist.old ]] && release_left_whole "$dist" "$1" ;;
    esac || fail "$1: the release left $2 holding: $(cd "$2" && ls -lA | tail -n +2 | tr -s ' \n' ' ')"
}

# A release while a build makes a row's packages again, once the release has gathered them,
# reads none of what that build removes or makes: it gathers the packages under their lock, and
# makes the image from what it gathered. The build is stood for by a CMake that starts as
# make-packages.cmake does, taking the row's lock and removing what it staged, and holds them. It
# runs in the other copy's build tree, whose packages no other check reads.
check packages-remade --requires release --lock release-second
check_packages_remade() {
    local into=$scratch/remade row first holder status=0 release=()
    local -A host_row
    row_into host_row "$host"
    row=$(second_build)/arch/$host
    rm -rf "$into"
    mkdir -p "$into"
    echo 'file(LOCK "${ROW}/packages.lock" GUARD PROCESS)
file(RENAME "${ROW}/package-stage" "${ROW}/package-stage.aside")
execute_process(COMMAND sleep 120)' >"$into.remake.cmake"
    second_release_arguments release "$into/dist"
    cmake "${release[@]}" >"$into.log" 2>&1 &
    first=$!
    appears "$into/dist.partial*/${host_row[deb]}" "$first" ||
        fail "the release gathered no ${host_row[deb]}: $(tail -5 "$into.log")"
    setsid cmake -DROW="$row" -P "$into.remake.cmake" &
    holder=$!
    appears "$row/package-stage.aside" "$holder" || fail "the stand-in never took the $host packages"
    wait "$first" || status=$?
    kill -- "-$holder"
    wait "$holder" 2>/dev/null || true
    mv "$row/package-stage.aside" "$row/package-stage"
    ((status == 0)) || fail "a release while the $host packages were made again failed: $(tr -s " \n" " " <"$into.log" | cut -c1-900)"
    release_left_whole "$into/dist" "a release while packages were made again"
    say "a build made the $host packages again while the release made its image; the release is whole"
}

# The aarch64 presets still build, package and test, and give the same bytes as the release.
check presets --requires release
check_presets() {
    local one log=$scratch/presets.log file setting defines=()
    local -A arm64 settings
    one=$(release_source)
    release_settings settings
    for setting in "${!settings[@]}"; do defines+=("-D$setting=${settings[$setting]}"); done
    # As the release, from its commit, with its settings.
    (
        cd "$one"
        unset SOURCE_DATE_EPOCH
        cmake --workflow --preset aarch64
        cmake --workflow --preset package-aarch64
        cmake --workflow --preset test-aarch64
        cmake --preset aarch64 "${defines[@]}"
        cmake --build --preset package-aarch64
    ) >"$log" 2>&1 || fail "$(tail -20 "$log")"
    row_into arm64 arm64
    for file in launcher "${arm64[deb]}" "${arm64[archive]}" "${arm64[rpm]}"; do
        cmp "$one/build/aarch64/$file" "$(release_build)/arch/arm64/$file" ||
            fail "the aarch64 preset's $file differs from the release's"
    done
    say "the same stub and packages as the release's arm64; $(grep -E 'tests passed' "$log")"
}

# A glibc build makes no packages, and says why; it builds in the glibc build that reproducible
# reads.
check glibc-refuses --requires release --lock release-glibc
check_glibc_refuses() {
    local log=$scratch/glibc.log
    if cmake --build "$(glibc_build "$(release_source)")" --target packages >"$log" 2>&1; then
        fail "a glibc build made packages"
    fi
    grep -q 'LGPL' "$log" || fail "the glibc build refused packages without saying why"
    say "no packages, because of the LGPL"
}

# The signed release of a maintainer's preset refuses, when it is configured and naming the
# setting, each placeholder left in it, a README whose "Release key:" line does not give the
# signing key's full fingerprint, changes not committed and a commit dated ahead of the clock;
# the unsigned one (signatures) keeps the placeholders, as a try-out.
check placeholders --requires release
check_placeholders() {
    local tree=$scratch/placeholders/tree preset name line said
    local -A placeholder=([LAUNCHER_RELEASE_URL]=${facts[url]} [LAUNCHER_IMAGE]=${facts[image]}
        [LAUNCHER_MAINTAINER]=${facts[maintainer]} [LAUNCHER_HOMEPAGE]=${facts[homepage]})
    rm -rf "$scratch/placeholders"
    git clone -q "$(release_source)" "$tree"
    cp "$(release_source)/CMakeUserPresets.json" "$tree/"
    preset=$(jq -r '.configurePresets[0].name' "$tree/CMakeUserPresets.json")
    export GNUPGHOME=$(release_gnupg)
    # As a maintainer releases: at the commit's time.
    unset SOURCE_DATE_EPOCH
    for name in "${!placeholder[@]}"; do
        signed_configure_refuses "$tree" "$preset" "$name" "$name is the placeholder" "-D$name=${placeholder[$name]}"
    done
    # The README's line as it stands before a first release, and another key's fingerprint.
    for line in "$(grep '^Release key:' "$source/README.md")" \
        "Release key: 0123456789ABCDEF0123456789ABCDEF01234567"; do
        sed -i "s|^Release key: .*|$line|" "$tree/README.md"
        commit_tree "$tree" "Another release key line" "$(release_epoch)"
        signed_configure_refuses "$tree" "$preset" "'$line'" "README.md's 'Release key:' line gives"
    done
    git -C "$tree" checkout -q HEAD~2 -- README.md
    echo "A change not committed." >>"$tree/NEWS.md"
    signed_configure_refuses "$tree" "$preset" "a change not committed" "changes that are not committed"
    git -C "$tree" checkout -q -- NEWS.md
    commit_tree "$tree" "The README as it was, from a clock an hour ahead" "$(($(date +%s) + 3600))"
    signed_configure_refuses "$tree" "$preset" "a commit dated ahead of the clock" "later than this machine's clock"
    gpgconf --homedir "$GNUPGHOME" --kill gpg-agent
}

# A configure of the preset in the tree fails, before any row is configured, saying what it must.
signed_configure_refuses() { # tree, preset, what is wrong, what the refusal says, configure's arguments
    local dir=$scratch/placeholders/build said
    rm -rf "$dir"
    if said=$(cd "$1" && cmake --preset "$2" -B "$dir" "${@:5}" 2>&1); then
        fail "a signed release was configured with $3"
    fi
    said=$(tr -s ' \n' ' ' <<<"$said")
    [[ $said == *"$4"* ]] || fail "a signed release with $3 was refused without '$4': $said"
    [[ ! -e $dir/arch ]] || fail "a signed release with $3 was refused after a row was configured"
    said=${said#*(message): }
    say "refuses $3: ${said%% Call Stack*}"
}

# keys: the signed preset refuses, at configure and before anything is built, each key that the
# release could not sign with or that users could not check it by, naming the cause and the
# remedy: made after the commit, expired (before the commit, or since), revoked, a signing subkey expired or newer than
# the commit, expiring within the margin, RSA-1024, and a passphrase with no agent to give it.
check keys
check_keys() {
    local now day=86400 kind home fingerprint dir said wanted
    now=$(date +%s)
    while IFS='|' read -r kind wanted; do
        home=$(gnupg_home "key-$kind") dir=$scratch/keys/$kind.build
        rm -rf "$home" "$dir"
        mkdir -m 700 -p "$home"
        make_refused_key "$kind" "$home" "$now" "$day"
        fingerprint=$(key_of "$home")
        gpgconf --homedir "$home" --kill gpg-agent
        # No terminal and no display for a pinentry, as in a build.
        if said=$(cd "$source" && env -u DISPLAY -u WAYLAND_DISPLAY -u GPG_TTY GNUPGHOME="$home" \
            LAUNCHER_SIGNING_KEY="$fingerprint" setsid -w cmake --preset signed -B "$dir" </dev/null 2>&1); then
            fail "the signed preset took the $kind key"
        fi
        gpgconf --homedir "$home" --kill gpg-agent
        said=$(tr -s ' \n' ' ' <<<"$said")
        [[ $said == *"the release key $fingerprint "*"$wanted"* ]] || fail "the $kind key was refused without '$wanted': $said"
        [[ ! -e $dir/arch ]] || fail "the $kind key was refused after a row was configured"
        said=${said#*(message): }
        say "$kind: ${said%% Call Stack*}"
    done <<'EOF'
newer|after the commit (
expired|has expired, and apt and dnf refuse what it signs: extend it: gpg --quick-set-expire
expired-since-commit|has expired, and apt and dnf refuse what it signs
expiring|expires within 90 days of this release
revoked|is revoked: make a new release key
subkey-expired|has expired (its signing subkey
subkey-newer|made after the commit, which gpg cannot sign at the commit's time with: commit again
rsa1024|is RSA of 1024 bits, whose signatures sqv and apt refuse: sign releases with an Ed25519 key, or RSA of at least 3072 bits
passphrase|the key needs a passphrase, and no terminal is there to ask for it: let gpg-agent hold it
EOF
}
# Makes the key of a kind that the release refuses in HOME.
make_refused_key() { # kind, home, now, day
    local kind=$1 home=$2 now=$3 day=$4 gen=(gpg --homedir "$2" --batch --quiet --passphrase '') fingerprint
    local before=$((epoch - day)) long_before=$((epoch - 3 * day)) uid="$1 <$1@launcher.test>"
    case $kind in
    newer) "${gen[@]}" --quick-gen-key "$uid" ed25519 sign never ;;
    expired) "${gen[@]}" --faked-system-time "$long_before!" --quick-gen-key "$uid" ed25519 sign 1d ;;
    expired-since-commit)
        "${gen[@]}" --faked-system-time "$before!" --quick-gen-key "$uid" ed25519 sign "seconds=$((now - 3600 - before))" ;;
    expiring) "${gen[@]}" --faked-system-time "$before!" --quick-gen-key "$uid" ed25519 sign "seconds=$((now + 30 * day - before))" ;;
    revoked)
        "${gen[@]}" --faked-system-time "$before!" --quick-gen-key "$uid" ed25519 sign never
        fingerprint=$(key_of "$home")
        # gpg keeps a revocation certificate of every key it makes, its first line guarded.
        sed 's/^:-----/-----/' "$home/openpgp-revocs.d/$fingerprint.rev" | gpg --homedir "$home" --batch --quiet --import
        ;;
    subkey-expired | subkey-newer)
        "${gen[@]}" --faked-system-time "$long_before!" --quick-gen-key "$uid" ed25519 cert never
        fingerprint=$(key_of "$home")
        if [[ $kind == subkey-expired ]]; then
            "${gen[@]}" --faked-system-time "$long_before!" --quick-add-key "$fingerprint" ed25519 sign 1d
        else
            "${gen[@]}" --quick-add-key "$fingerprint" ed25519 sign never
        fi
        ;;
    rsa1024) "${gen[@]}" --faked-system-time "$before!" --quick-gen-key "$uid" rsa1024 sign never ;;
    passphrase)
        gpg --homedir "$home" --batch --quiet --pinentry-mode loopback --passphrase 'a secret' \
            --faked-system-time "$before!" --quick-gen-key "$uid" ed25519 sign never
        ;;
    esac 2>/dev/null || fail "gpg made no $kind key"
}

# A copy of the source made as the fixture's, with the fixture's key and settings: its commit and
# user preset, a tree to try a signed release of without touching the fixture's. Prints the
# preset's name.
signed_copy() { # directory
    copy_source "$1"
    first_release "$1" "$(key_of "$(release_gnupg)")" >/dev/null
    jq -r '.configurePresets[0].name' "$1/CMakeUserPresets.json"
}

# Configures TREE's PRESET into a build of its own, with no terminal. A command in the array
# wrap, where the caller sets one, runs it.
configure_signed() { # tree, preset, then configure's arguments
    local tree=$1 preset=$2
    shift 2
    rm -rf "$tree.build"
    ${wrap[@]+"${wrap[@]}"} env -C "$tree" -u GPG_TTY cmake --preset "$preset" -B "$tree.build" "$@" </dev/null
}

# Makes the release from the fixture's build tree as its dist target does, for the commit COMMIT
# of the checkout TREE, signed by the key in GNUPGHOME, into a directory of its own, with no
# terminal.
dist_signed() { # tree, commit
    rm -rf "$1.dist" "$1.dist".*
    env -u DISPLAY -u WAYLAND_DISPLAY -u GPG_TTY setsid -w cmake -DSOURCE_DIR="$1" \
        -DBUILD_DIR="$(release_build)" -DDIST_DIR="$1.dist" -DEPOCH="$(git -C "$1" log -1 --format=%ct "$2")" \
        -DCOMMIT="$2" -DLAUNCHER_SIGNING_KEY="$(key_of "$GNUPGHOME")" \
        -P "$source/packaging/release/dist.cmake" </dev/null
}

# Runs the table on stdin, one situation a line: the name of a function that brings it about,
# printing what was said, and a pattern of what the refusal, with status 1, must say.
refusals() {
    local situation wanted said status
    while IFS='|' read -r situation wanted; do
        status=0
        said=$("${situation//-/_}" 2>&1 </dev/null) || status=$?
        said=$(tr -s ' \n' ' ' <<<"$said")
        [[ $status == 1 ]] || fail "$situation: status $status, not a refusal: $said"
        # shellcheck disable=SC2053 # the table's text is a pattern
        [[ $said == *$wanted* ]] || fail "$situation was refused without '$wanted': $said"
        said=${said#*(message): }
        say "$situation: ${said%% Call Stack*}"
    done
}

# proofs: a signed release proves its commit again right before it signs, and a key given to any
# preset makes a signed release: an edit and a commit made since configure, and a
# SOURCE_DATE_EPOCH unlike the commit's time, at configure or at the release, are refused, and
# so are a placeholder's settings with a key on the release preset.
check proofs --requires release --lock release-build
check_proofs() {
    local tree=$scratch/proofs/tree preset
    rm -rf "$scratch/proofs"
    preset=$(signed_copy "$tree")
    export GNUPGHOME=$(release_gnupg)
    # As a maintainer releases: at the commit's time.
    unset SOURCE_DATE_EPOCH
    refusals <<'EOF'
edited-since-configure|the tree has changes that are not committed ( M launcher/launcher.cpp ): a signed release is its commit
committed-since-configure|HEAD is now *, not the commit * that this build was configured for and built from: build the release again
epoch-an-hour-off|SOURCE_DATE_EPOCH is *, not the time of the commit *: unset SOURCE_DATE_EPOCH
epoch-far-off|SOURCE_DATE_EPOCH is 1700000000 (2023-11-14 22:13:20 UTC), not the time of the commit
epoch-off-at-release|SOURCE_DATE_EPOCH is *, not the time of the commit
key-on-release-preset|LAUNCHER_RELEASE_URL is the placeholder
EOF
    gpgconf --homedir "$GNUPGHOME" --kill gpg-agent
}
edited_since_configure() {
    git clone -q "$tree" "$tree.edited"
    sed -i 's|"\./launch\.sh"|"./launch.sh "|' "$tree.edited/launcher/launcher.cpp"
    dist_signed "$tree.edited" "$(git -C "$tree" rev-parse HEAD)"
}
committed_since_configure() {
    git clone -q "$tree" "$tree.committed"
    echo "A change committed since configure." >>"$tree.committed/NEWS.md"
    commit_tree "$tree.committed" "A commit since configure" "$(release_epoch)"
    dist_signed "$tree.committed" "$(git -C "$tree" rev-parse HEAD)"
}
# An hour before the commit, which was once taken without a word.
epoch_an_hour_off() {
    local wrap=(env SOURCE_DATE_EPOCH=$(($(git -C "$tree" log -1 --format=%ct) - 3600)))
    configure_signed "$tree" "$preset"
}
# Older than the key, which this was once refused as.
epoch_far_off() {
    local wrap=(env SOURCE_DATE_EPOCH=1700000000)
    configure_signed "$tree" "$preset"
}
epoch_off_at_release() {
    SOURCE_DATE_EPOCH=$(($(git -C "$tree" log -1 --format=%ct) - 3600)) dist_signed "$tree" "$(git -C "$tree" rev-parse HEAD)"
}
key_on_release_preset() { configure_signed "$tree" release -DLAUNCHER_SIGNING_KEY="$(key_of "$GNUPGHOME")"; }

# rerelease: a build tree that made the packages of one commit makes, for the next commit and
# with no configure between, the bytes that a fresh clone of that commit makes: the build
# configures again when HEAD moves, and hands each row the new commit's time. Shown for this
# machine's row, built through the release build as every row is.
check rerelease
check_rerelease() {
    local tree=$scratch/rerelease/tree fresh=$scratch/rerelease/fresh name names format
    local -A row
    rm -rf "$scratch/rerelease"
    copy_source "$tree"
    (
        unset SOURCE_DATE_EPOCH
        row_packages "$tree"
        echo "A change since the last release." >>"$tree/NEWS.md"
        commit_tree "$tree" "The next release" "$((epoch + 2))"
        cmake --build "$tree/build/release" --target "packages-$host"
        git clone -q "$tree" "$fresh"
        row_packages "$fresh"
    ) >"$scratch/rerelease.log" 2>&1 || fail "$(tail -20 "$scratch/rerelease.log")"
    row_into row "$host"
    names=(launcher "${row[sbom]}")
    for format in $formats; do names+=("${row[$format]}"); done
    for name in "${names[@]}"; do
        cmp "$tree/build/release/arch/$host/$name" "$fresh/build/release/arch/$host/$name" ||
            fail "$name of the next commit differs between the tree that made the last and a fresh clone"
    done
    say "$host's stub, packages and SBOM of the next commit are those of a fresh clone of it"
}
row_packages() { # tree
    cmake -S "$1" --preset release -DLAUNCHER_BUILD_TESTS=OFF -DLAUNCHER_BUILD_BENCH=OFF &&
        cmake --build "$1/build/release" --target "packages-$host"
}

# messages: each refusal that once misled, or gave no remedy, says what happened and what to do:
# at configure, a key that signs beside an expired signing subkey is taken, and git's refusal of
# a tree of another owner, gpg's of a read-only GNUPGHOME, an unset GNUPGHOME, a key that cannot
# sign, a README that names a key GNUPGHOME lacks and the placeholders, all at once, are named;
# at the release, a key revoked since configure, and a passphrase that the agent has forgotten
# since, are named with configure's remedies; and build-root.sh stops on a GNUPGHOME that is no
# directory.
check messages --requires release --lock release-build
check_messages() {
    local tree=$scratch/messages/tree preset day=86400 wrap=() home
    [[ $(id -u) == 0 ]] || fail "the messages check makes a tree of another owner, and needs root"
    rm -rf "$scratch/messages"
    preset=$(signed_copy "$tree")
    export GNUPGHOME=$(release_gnupg)
    unset SOURCE_DATE_EPOCH
    refusals <<'EOF'
subkey-expired-beside-one-valid|README.md's 'Release key:' line gives the key
tree-of-another-owner|fatal: detected dubious ownership in repository at * To add an exception for this directory, call:*git config --global --add safe.directory
read-only-gnupghome|gpg cannot reach its agent for GNUPGHOME (*), and so no secret key * (*can't connect to the*agent: Read-only file system*): use a GNUPGHOME that gpg can write
gnupghome-unset|gpg's default home ~/.gnupg (GNUPGHOME is not set) holds no secret key
key-that-cannot-sign|has no signing capability, neither its primary key nor any subkey (it can only certify, authenticate or encrypt): add a signing subkey: gpg --quick-add-key
readme-names-a-key-not-held|README.md's 'Release key:' line gives the key 0123456789ABCDEF0123456789ABCDEF01234567, of which GNUPGHOME (*) holds no secret key, and the release is signed by
every-placeholder|LAUNCHER_RELEASE_URL is the placeholder *, LAUNCHER_IMAGE is the placeholder *, LAUNCHER_MAINTAINER is the placeholder *, LAUNCHER_HOMEPAGE is the placeholder *: set each in your release preset
revoked-since-configure|is revoked: make a new release key
passphrase-forgotten-in-the-release|Inappropriate ioctl for device*): the key needs a passphrase, and no terminal is there to ask for it: let gpg-agent hold it
build-root-gnupghome-no-directory|GNUPGHOME=* is not a directory: set it to the one that holds your key, or unset it
EOF
    for home in "$(gnupg_home message-)"*; do gpgconf --homedir "$home" --kill gpg-agent; done
    gpgconf --kill gpg-agent
}

# A new GNUPGHOME below the checks' short path, named for the situation, with a key made there by
# gpg's arguments at a time before the commit; prints the key's fingerprint.
messages_key() { # name, then gpg's arguments
    local home
    home=$(gnupg_home "message-$1")
    rm -rf "$home"
    mkdir -m 700 -p "$home"
    gpg --homedir "$home" --batch --quiet --passphrase '' --faked-system-time "$((epoch - 3 * day))!" \
        "${@:2}" 2>/dev/null || fail "gpg made no key for $1"
    key_of "$home"
}
subkey_expired_beside_one_valid() {
    local fingerprint
    fingerprint=$(messages_key subkeys --quick-gen-key "subkeys <subkeys@launcher.test>" ed25519 cert never)
    GNUPGHOME=$(gnupg_home message-subkeys)
    gpg --batch --quiet --passphrase '' --faked-system-time "$((epoch - 3 * day))!" \
        --quick-add-key "$fingerprint" ed25519 sign 1d 2>/dev/null
    gpg --batch --quiet --passphrase '' --faked-system-time "$((epoch - day))!" \
        --quick-add-key "$fingerprint" ed25519 sign never 2>/dev/null
    configure_signed "$tree" "$preset" -DLAUNCHER_SIGNING_KEY="$fingerprint"
}
tree_of_another_owner() {
    cp -a "$tree" "$tree.theirs"
    chown -R nobody: "$tree.theirs"
    configure_signed "$tree.theirs" "$preset"
}
read_only_gnupghome() {
    local home
    home=$(gnupg_home message-read-only)
    copy_gnupg "$GNUPGHOME" "$home"
    wrap=(unshare --mount --propagation private sh -c 'mount --bind "$0" "$0" &&
        mount -o remount,bind,ro "$0" && exec "$@"' "$home" env GNUPGHOME="$home")
    configure_signed "$tree" "$preset"
}
gnupghome_unset() {
    mkdir -p "$scratch/messages/home"
    wrap=(env -u GNUPGHOME HOME="$scratch/messages/home")
    configure_signed "$tree" "$preset"
}
key_that_cannot_sign() {
    local fingerprint
    fingerprint=$(messages_key unsigning --quick-gen-key "unsigning <unsigning@launcher.test>" ed25519 auth never)
    GNUPGHOME=$(gnupg_home message-unsigning) configure_signed "$tree" "$preset" -DLAUNCHER_SIGNING_KEY="$fingerprint"
}
readme_names_a_key_not_held() {
    git clone -q "$tree" "$tree.other"
    cp "$tree/CMakeUserPresets.json" "$tree.other/"
    sed -i 's/^Release key: .*/Release key: 0123456789ABCDEF0123456789ABCDEF01234567/' "$tree.other/README.md"
    commit_tree "$tree.other" "Another key's fingerprint" "$(release_epoch)"
    configure_signed "$tree.other" "$preset"
}
every_placeholder() { configure_signed "$tree" signed -DLAUNCHER_SIGNING_KEY="$(key_of "$GNUPGHOME")"; }
revoked_since_configure() {
    local home
    home=$(gnupg_home message-revoked)
    copy_gnupg "$GNUPGHOME" "$home"
    GNUPGHOME=$home
    # gpg keeps a revocation certificate of every key it makes, its first line guarded.
    sed 's/^:-----/-----/' "$home/openpgp-revocs.d/$(key_of "$home").rev" | gpg --batch --quiet --import
    dist_signed "$tree" "$(git -C "$tree" rev-parse HEAD)"
}
# The agent holds the passphrase for three seconds, long enough for the release's proof of the
# key, not for its signatures.
passphrase_forgotten_in_the_release() {
    local fingerprint passphrase=(--pinentry-mode loopback --passphrase 'a secret')
    fingerprint=$(messages_key passphrase "${passphrase[@]}" --quick-gen-key "passphrase <passphrase@launcher.test>" ed25519 sign never)
    GNUPGHOME=$(gnupg_home message-passphrase)
    printf 'default-cache-ttl 3\nmax-cache-ttl 3\n' >"$GNUPGHOME/gpg-agent.conf"
    gpgconf --kill gpg-agent
    echo | gpg --batch --quiet "${passphrase[@]}" --local-user "$fingerprint" --detach-sign >/dev/null
    dist_signed "$tree" "$(git -C "$tree" rev-parse HEAD)"
}
# A copy of a GNUPGHOME's keys, without the agent's sockets.
copy_gnupg() { # from, to
    rm -rf "$2"
    mkdir -m 700 -p "$2"
    tar -C "$1" --exclude='S.*' -cf - . | tar -C "$2" -xf -
}
build_root_gnupghome_no_directory() {
    local root=$scratch/messages/root
    mkdir -p "$root/usr/bin"
    touch "$root/usr/bin/env" "$root/usr/bin/umount"
    chmod +x "$root/usr/bin/env" "$root/usr/bin/umount"
    GNUPGHOME=$scratch/messages/none bash "$checks_dir/build-root.sh" run "$root" -- true
}
