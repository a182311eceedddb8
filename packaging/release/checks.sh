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
        -DEPOCH="$epoch" -P "$source/packaging/release/dist.cmake")
}

# The working tree as git sees it (tracked and new files, not the ignored build/), copied and
# committed at the source's commit time: both copies are then one commit, whose source tarball
# the release makes of the tree under test.
copy_source() { # directory
    rm -rf "$1"
    mkdir -p "$1"
    git -C "$source" ls-files -z -c -o --exclude-standard |
        (cd "$source" && tar --null --ignore-failed-read -T - -cf -) | tar -C "$1" -xf -
    git -C "$1" -c init.defaultBranch=main init -q
    git -C "$1" add -A
    GIT_AUTHOR_DATE="@$epoch +0000" GIT_COMMITTER_DATE="@$epoch +0000" git -C "$1" \
        -c user.name="launcher release test" -c user.email=release@launcher.test -c commit.gpgsign=false \
        -c core.hooksPath=/dev/null commit -q -m "The tree under test"
}

# Copies the source to TREE and builds there the signed release and the glibc stub. The second
# copy builds under another umask, time zone, locale and number of CPUs.
build_copy() { # tree
    local run=()
    copy_source "$1"
    (
        cd "$1"
        if [[ $1 == "$(second_source)" ]]; then
            umask 077
            export TZ=Pacific/Kiritimati LC_ALL=C.UTF-8
            run=(taskset -c 0)
        fi
        "${run[@]}" cmake --workflow --preset signed
        cmake --preset glibc -DLAUNCHER_BUILD_TESTS=OFF -DLAUNCHER_BUILD_BENCH=OFF
        cmake --build --preset glibc --target launcher
    ) >"$1.log" 2>&1 || fail "building in $1 failed: $(tail -20 "$1.log")"
}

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
    export GNUPGHOME=$gnupg LAUNCHER_SIGNING_KEY=$key
    for tree in "$one" "$two"; do build_copy "$tree"; done
    gpgconf --homedir "$gnupg" --kill gpg-agent
    ! grep -h -e 'jobserver unavailable' -e 'Macro expanded in comment' "$one.log" "$two.log" ||
        fail "the builds warned"
    grep -q "signed by $key$partial" "$one.log" ||
        fail "the release does not say that it is signed${partial:+ and partial}"
    release_is_whole "$dist"
    say "$(wc -l <"$dist/SHA256SUMS") files in $dist and in '$two/build/dist', signed by $key"
}

# Every file of the release is listed in SHA256SUMS, with its sum, and every package is there.
release_is_whole() { # release directory
    local dist=$1 listed arch file
    local -A row
    (cd "$dist" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not match"
    listed=$(cut -d' ' -f3 "$dist/SHA256SUMS")
    [[ $listed == "$(cd "$dist" && find . -type f ! -name 'SHA256SUMS*' | cut -c3- | LC_ALL=C sort)" ]] ||
        fail "SHA256SUMS does not list every file of the release"
    for arch in $built; do
        row_into row "$arch"
        for file in "${row[tarball]}" "${row[deb]}" "${row[rpm]}"; do
            [[ -f $dist/$file ]] || fail "the release has no $file"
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
    stranger_key "$scratch/other-gnupg" "$scratch/other.pgp"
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
    local said ecdsa=$scratch/ecdsa-gnupg
    if said=$(cd "$(release_source)" && env -u LAUNCHER_SIGNING_KEY cmake --preset signed -B "$scratch/nokey" 2>&1); then
        fail "the signed preset configured without LAUNCHER_SIGNING_KEY"
    fi
    grep -q 'LAUNCHER_SIGNING_KEY=<fingerprint>' <<<"$said" ||
        fail "the signed preset failed without saying what to set: $said"
    new_key "$ecdsa" "ecdsa <ecdsa@launcher.test>" nistp256
    if said=$(cd "$(release_source)" && GNUPGHOME=$ecdsa LAUNCHER_SIGNING_KEY=$(key_of "$ecdsa") \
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

# A release killed at several points leaves the last one whole (or none), a rerun succeeds
# without cleaning, and a second release from the same build tree stops at once.
check interrupted --requires release --lock release-build
check_interrupted() {
    local into=$scratch/interrupted delay release=()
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
    second_release_stops "$into"
}

# What a user finds: a release whose every sum matches, or none.
release_left_whole() { # release directory, after what
    [[ ! -e $1 ]] || (cd "$1" && sha256sum -c --quiet SHA256SUMS) ||
        fail "after $2, $1 is not a whole release: $(ls "$1" | head -5)"
}

# Two at once: the second stops, saying so, and the first is not disturbed.
second_release_stops() { # directory
    local into=$1 first said release=()
    release_arguments release "$into/dist"
    cmake "${release[@]}" >"$into.first.log" 2>&1 &
    first=$!
    sleep 1
    if said=$(cmake "${release[@]}" 2>&1); then
        fail "a second release ran beside the first"
    fi
    wait "$first" || fail "the first release failed beside a second: $(tail -5 "$into.first.log")"
    release_left_whole "$into/dist" "two at once"
    said=$(tr -s ' \n' ' ' <<<"$said")
    [[ $said == *"another release is being made"* ]] || fail "the second release stopped without saying why: $said"
    say "a rerun succeeds; a second release at once stops: ${said#*(message): }"
}

# The aarch64 presets still build, package and test, and give the same bytes as the release.
check presets --requires release
check_presets() {
    local one log=$scratch/presets.log file
    local -A arm64
    one=$(release_source)
    (
        cd "$one"
        cmake --workflow --preset aarch64
        cmake --workflow --preset package-aarch64
        cmake --workflow --preset test-aarch64
    ) >"$log" 2>&1 || fail "$(tail -20 "$log")"
    row_into arm64 arm64
    for file in launcher "${arm64[deb]}" "${arm64[tarball]}" "${arm64[rpm]}"; do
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
