# SPDX-License-Identifier: MIT
# What several packaging checks share, sourced by check.sh, which sets case, source, build,
# scratch and checks_dir: failing and reporting, the architecture table's answers, the paths
# that the fixtures leave, throwaway keys, unpacking, installing this build, and a project that
# finds the stub. A helper that one artefact's checks alone use lives in their checks.sh.
# Files are read by the tools that write them (readelf, nm, rpm --qf, dpkg-deb, dpkg-query,
# jq) or else by inspect.py on Debian's python3 and its standard library, never by hand, so
# that a byte order, an escaped field or a file name with spaces is read as its format says.

fail() {
    echo "check.sh $case: $*" >&2
    exit 1
}
# Every line a check prints starts with its FOLDER/NAME, for CI's log to show.
say() { echo "$case: $*"; }

python=/usr/bin/python3
inspect() { "$python" "$checks_dir/inspect.py" "$@"; }

# The architecture table's answers (cmake/query.cmake lists the questions).
table() { cmake "$@" -P "$source/cmake/architectures.cmake"; }
row_into() { # array name, arch: fills the associative array with the row's answers, by key
    local -n row_answers=$1
    local key value
    row_answers=()
    while IFS='=' read -r key value; do row_answers[$key]=$value; done \
        < <(table -DLAUNCHER_PRINT=row -DLAUNCHER_ARCH="$2")
    [[ -n ${row_answers[arch]-} ]] || fail "the architecture table has no row $2"
}

# The run's facts, read once and never changed: the release's own names (facts[keyring],
# image_archive, source_tarball, suite, url, image, rpm_key, and debian, the release it is made
# on), the version, this machine's row, the rows its Debian builds (which the release holds),
# the package formats (packaging/formats.cmake), in order, with each one's install layout, and
# the commit's time, which the packages take and the fixture's copies are committed at.
read_facts() {
    local key value
    declare -gA facts=() layout_of=()
    while IFS='=' read -r key value; do facts[$key]=$value; done < <(table -DLAUNCHER_PRINT=release)
    version=$(table -DLAUNCHER_PRINT=version)
    host=$(dpkg --print-architecture)
    built=$(table -DLAUNCHER_PRINT=built)
    formats=""
    while IFS='=' read -r key value; do
        formats+=${formats:+ }$key layout_of[$key]=$value
    done < <(table -DLAUNCHER_PRINT=formats)
    epoch=$(git -C "$source" log -1 --format=%ct 2>/dev/null || true)
    readonly facts version host built formats layout_of epoch
    export SOURCE_DATE_EPOCH=$epoch
}

# What the release fixture (release/checks.sh's make) leaves for the checks that read it: the
# first of its two copies of the source, that copy's signed build, the release directory it
# made, and the GNUPGHOME of the throwaway key that signed it.
release_source() { echo "$scratch/one"; }
release_build() { # the build tree of the example user preset
    echo "$scratch/one/build/$(jq -r '.configurePresets[0].name' "$scratch/one/CMakeUserPresets.json")"
}
release_dir() { echo "$scratch/one/build/dist"; }
release_gnupg() { gnupg_home release; }
# The key that signed it, as its README's "Release key:" line gives it to users.
release_key() { sed -n 's/^Release key: //p' "$(release_source)/README.md"; }
# The release's time: that of its copy's last commit, docs/releasing.md's first-release steps'.
release_epoch() { git -C "$(release_source)" log -1 --format=%ct; }
# What coinstall leaves for find-package: every .deb of the release unpacked into one root.
unpacked_root() { echo "$scratch/root"; }

# The licence notices that each package of row ARCH must carry, by name, as the release's
# source, musl and bill of materials give them: our LICENSE, the notice of the musl that its stub
# links (the one the release built from Debian's source, or musl-dev's, where dpkg installed it),
# and its SBOM.
notices_into() { # array name, arch
    local -n notices=$1
    local -A notice_row
    row_into notice_row "$2"
    notices=([LICENSE]=$(release_source)/LICENSE [${notice_row[sbom]}]=$(release_dir)/${notice_row[sbom]})
    if [[ ${notice_row[musl_source]} == TRUE ]]; then
        notices[copyright.musl]=$(release_build)/musl/$2/copyright
    else
        notices[copyright.musl]=$(dpkg-query -L "musl-dev:$2" 2>/dev/null | grep -x '/usr/share/doc/[^/]*/copyright' || true)
    fi
    [[ -f ${notices[copyright.musl]} ]] || fail "no notice of the musl that the $2 stub links: install musl-dev:$2"
}

# Commits a copy's whole tree at a given time, by a fixed author: equal trees give one commit.
commit_tree() { # tree, message, time
    git -C "$1" add -A
    GIT_AUTHOR_DATE="@$3 +0000" GIT_COMMITTER_DATE="@$3 +0000" git -C "$1" \
        -c user.name="launcher release test" -c user.email=release@launcher.test -c commit.gpgsign=false \
        -c core.hooksPath=/dev/null commit -q -m "$2"
}

# The working tree as git sees it (tracked and new files, not the ignored build/), copied and
# committed at the source's commit time: both copies are then one commit, of the tree under test.
copy_source() { # directory
    rm -rf "$1"
    mkdir -p "$1"
    git -C "$source" ls-files -z -c -o --exclude-standard |
        (cd "$source" && tar --null --ignore-failed-read -T - -cf -) | tar -C "$1" -xf -
    git -C "$1" -c init.defaultBranch=main init -q
    commit_tree "$1" "The tree under test" "$epoch"
}

# The GNUPGHOME named NAME of this scratch directory, below a short path of its own: where no
# /run/user directory is made for us (a build root), gpg-agent puts its sockets in the
# GNUPGHOME, and a socket's path holds at most 107 bytes.
gnupg_home() { # name
    echo "/tmp/launcher-gnupg-$(printf '%s' "$scratch" | sha256sum | cut -c1-12)/$1"
}

# A throwaway OpenPGP key in a new GNUPGHOME, made a day before the commit: gpg signs nothing
# older than its key.
new_key() { # directory, user id[, algorithm]
    rm -rf "$1"
    mkdir -m 700 -p "$1"
    gpg --homedir "$1" --batch --quiet --faked-system-time "$((epoch - 86400))!" \
        --passphrase '' --quick-gen-key "$2" "${3:-ed25519}" sign never 2>/dev/null ||
        fail "gpg made no key in $1"
}
# Another key, which signed nothing of the release: its public half in FILE.
stranger_key() { # directory, file, then gpg's options for the export (--armor)
    new_key "$1" "someone else <other@launcher.test>"
    gpg --homedir "$1" --batch "${@:3}" --export >"$2"
    gpgconf --homedir "$1" --kill gpg-agent
}

# Fails unless every entry listed on stdin, one `MODE ... NAME` a line, has a mode that we
# package: directories and the stub 0755, the rest 0644, no special bit.
modes_are_plain() { # package, for the message
    local mode entry
    while read -r mode entry; do
        [[ $mode == @(drwxr-xr-x|-rwxr-xr-x|-rw-r--r--) ]] || fail "${1##*/} has an entry of mode $mode: $entry"
    done
}

# Queries an .rpm file (rpm -qp), from its own directory: rpm expands the quotes and backslashes
# of the paths it is given, so that a path with a quote names another file.
rpm_query() { # rpm file, then rpm's query options
    (cd "$(dirname "$1")" && rpm -qp "${@:2}" "./${1##*/}")
}

# Unpacks an .rpm into a new directory. Not through a pipe: rpm 4.20's rpm2cpio pads the archive
# to a whole block, and cpio, leaving at the trailer, would fail it by a broken pipe now and then.
unpack_rpm() { # rpm, directory
    rm -rf "$2" "$2.cpio"
    mkdir -p "$2"
    rpm2cpio "$1" >"$2.cpio" && (cd "$2" && cpio -idm --quiet) <"$2.cpio" || fail "cannot unpack ${1##*/}"
    rm "$2.cpio"
}

# Unpacks a package of a format into a new directory as its users' tools do, by the function
# <format>_unpack of the format's checks.sh, and prints where its install prefix lies in it.
unpack_package() { # format, package, directory
    declare -F "$1_unpack" >/dev/null ||
        fail "packaging/$1/checks.sh defines no $1_unpack, by which the checks unpack ${2##*/}"
    rm -rf "$3"
    mkdir -p "$3"
    "$1_unpack" "$2" "$3"
}

# Unpacks row ARCH's package in each format from DIRECTORY into UNPACKED/<format>/; the array
# maps each format to the install prefix in it, where the stub lies in its layout's stubdir.
unpack_packages_into() { # array name, arch, directory, unpacked
    local -n prefixes=$1
    local -A packaged
    local format
    row_into packaged "$2"
    prefixes=()
    rm -rf "$4"
    for format in $formats; do
        prefixes[$format]=$(unpack_package "$format" "$3/${packaged[$format]}" "$4/$format")
    done
}

# Installs this build into a new prefix. Callers hold the lock install-tree: cmake --install
# writes the build's install_manifest.txt.
install_build() { # prefix
    rm -rf "$1"
    cmake --install "$build" --prefix "$1" >/dev/null
}

# Configures a project with LANGUAGES $1 that finds the launcher, and prints the stub it found;
# a failed configure prints its error instead, and returns 1.
find_stub() { # languages, build directory, then configure arguments
    local languages=$1 dir=$2 project=$scratch/consumer-$1
    shift 2
    mkdir -p "$project"
    cat >"$project/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(consumer LANGUAGES $languages)
find_package(launcher 1.0 REQUIRED)
file(GENERATE OUTPUT stub.txt CONTENT "\$<TARGET_FILE:launcher::launcher>")
EOF
    rm -rf "$dir"
    if ! cmake -S "$project" -B "$dir" "$@" >"$dir.log" 2>&1; then
        tr -s ' \n' ' ' <"$dir.log"
        return 1
    fi
    cat "$dir/stub.txt"
}
