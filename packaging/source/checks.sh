# SPDX-License-Identifier: MIT
# The checks of the source tree itself (sourced by ../check.sh): what it builds with nothing but
# the toolchain, its licence lines, its messages' steps, the table's list of questions, setup.sh
# against the table, its docs against the stubs and what ships, the settings that a configure
# refuses, and the records of the rows and package formats.

# With nothing but the toolchain the demo builds; the tests fail, naming what is missing.
check bare
check_bare() {
    local dir=$scratch/bare demo
    rm -rf "$dir"
    cmake -S "$source" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
    demo=$(cmake --build "$dir" --target demo) || fail "the bare demo failed: $demo"
    [[ $demo == *'arguments it received: 0'* ]] || fail "the bare demo printed: $demo"
    if ctest --test-dir "$dir" --output-on-failure >"$dir.log" 2>&1; then
        fail "the tests passed with no GoogleTest"
    fi
    grep -q 'libgtest-dev' "$dir.log" || fail "the failed tests name no package"
    say "bare toolchain: launcher and demo build; the tests fail naming libgtest-dev"
}

# Every source, script and build file carries its SPDX line in its first three lines.
check licence
check_licence() {
    local unlabelled
    unlabelled=$(git -C "$source" ls-files -c -o --exclude-standard | grep -vE '\.(md|json|txt)$|^LICENSE$' |
        while read -r file; do
            [[ ! -e $source/$file ]] || head -n 3 "$source/$file" | grep -q 'SPDX-License-Identifier: MIT' || echo "$file"
        done)
    [[ -z $unlabelled ]] || fail "no SPDX-License-Identifier line in: $unlabelled"
    say "every source, script and build file carries SPDX-License-Identifier: MIT"
}

# Every message that the CMake code prints, and every refusal that a target or case echoes,
# starts with the step that raises it (the top CMakeLists.txt says which): a name of one or two
# words, a file's or a function's, then a colon.
check message-steps
check_message_steps() {
    local opening='(^|[^_[:alnum:]])(message\((\$\{[a-z_]+\}|[A-Z_]+)? *"|-E echo "|sh -c "echo '"'"')'
    local named='([a-z][a-z0-9_.-]*( [a-z]+)?|\$\{[a-z_]+\}): ' messages unnamed
    messages=$(cd "$source" && git ls-files -c -o --exclude-standard -z -- '*.cmake' '*CMakeLists.txt' |
        xargs -0 grep -nE "$opening")
    unnamed=$(grep -vE "$opening$named" <<<"$messages" || true)
    [[ -z $unnamed ]] || fail "messages that do not start with their step: $unnamed"
    say "all $(wc -l <<<"$messages") messages of the CMake code start with their step"
}

# `cmake -P cmake/query.cmake` lists every question the table answers: each it lists is
# answered, and one it does not list is refused, pointing to the list.
check questions
check_questions() {
    local listed question answered=() said
    listed=$(cmake -P "$source/cmake/query.cmake") || fail "cmake -P cmake/query.cmake failed"
    for question in $(sed -n 's/^  \([a-z-]*\|(none)\)  .*/\1/p' <<<"$listed"); do
        if [[ $question == "(none)" ]]; then
            said=$(table) || fail "cmake -P cmake/architectures.cmake failed"
        else
            said=$(table "-DLAUNCHER_PRINT=$question" "-DLAUNCHER_ARCH=$host") ||
                fail "the table lists the question $question, and fails to answer it"
        fi
        [[ -n $said ]] || fail "the table lists the question $question, and answers nothing"
        answered+=("$question")
    done
    ((${#answered[@]} > 1)) || fail "cmake -P cmake/query.cmake lists no questions"
    if said=$(table -DLAUNCHER_PRINT=no-such-question 2>&1); then
        fail "the table answered the question no-such-question: $said"
    fi
    [[ $said == *"cmake -P cmake/query.cmake"* ]] || fail "the table refused no-such-question without pointing to the list: $said"
    say "the questions ${answered[*]} are answered; one not listed is refused"
}

# The sizes that docs/architectures.md gives are those of the built stubs, and every link of the
# README and its guides, as they ship, finds its file and its heading.
check readme --lock install-tree
check_readme() {
    docs_give_the_stubs_sizes
    docs_links_ship
    say "every link of the README and its guides ships, and finds its heading"
}

# setup.sh installs for each job the table's package groups that its workflow needs, adds each
# foreign row's architecture with the cross packages, leaves Debian's npm out exactly where an
# npm of elsewhere is on PATH, and the README gives its commands for the demo and the tests.
check setup
check_setup() {
    local job groups
    # job | the table's groups it installs, in order
    while IFS='|' read -r job groups; do
        setup_installs "$job" "$groups"
    done <<'EOF'
demo|build
test-native|build test
test|build test release cross
dist|build release cross
EOF
    setup_leaves_out_a_foreign_npm
    for job in demo test; do
        grep -qxF "sudo ./setup.sh $job" "$source/README.md" || fail "the README gives no line 'sudo ./setup.sh $job'"
    done
    say "the README sets up the demo and the tests with setup.sh"
}

setup_print() { # job, then the PATH to run it with
    PATH=$2 bash "$source/setup.sh" --print "$1" || fail "setup.sh --print $1 failed"
}

setup_installs() { # job, its groups
    local said group wanted installs=() i=0 foreign
    said=$(setup_print "$1" "$PATH")
    mapfile -t installs < <(sed -n 's/^+ apt-get install -y //p' <<<"$said")
    for group in $2; do
        wanted=$(table "-DLAUNCHER_PRINT=packages-$group" | paste -sd' ')
        # A machine whose npm is not Debian's keeps it (setup_leaves_out_a_foreign_npm).
        [[ $group != test || $said != *"leaving Debian's npm out"* ]] || wanted=$(sed -E 's/ npm( |$)/\1/' <<<"$wanted")
        [[ ${installs[i]-} == "$wanted" ]] ||
            fail "setup.sh $1's install $((i + 1)) is [${installs[i]-}], where the table's $group packages are [$wanted]"
        i=$((i + 1))
    done
    ((${#installs[@]} == i)) || fail "setup.sh $1 installs ${#installs[@]} groups, not the table's $2"
    foreign=$(grep -vxF "$host" <<<"$built" | paste -sd' ')
    [[ " $2 " == *" cross "* ]] || foreign=""
    [[ "$(setup_architectures "$said")" == "$foreign" ]] ||
        fail "setup.sh $1 adds the architectures '$(setup_architectures "$said")', not '$foreign'"
    say "setup.sh $1: the table's $2 packages${foreign:+, the architectures $foreign}"
}

setup_architectures() { # what setup.sh --print said: the architectures it adds or found there
    sed -nE 's/^setup.sh: adding the architecture (.*)$/\1/p
        s/^setup.sh: the architectures (.*) are there already$/\1/p' <<<"$1" | tr ' ' '\n' | paste -sd' '
}

# An npm of elsewhere first on PATH keeps Debian's out, and is named; with no npm on PATH (every
# tool but npm linked into a directory of their own), Debian's is installed.
setup_leaves_out_a_foreign_npm() {
    local dir=$scratch/setup-npm said tests path dirs
    rm -rf "$dir"
    mkdir -p "$dir/foreign" "$dir/none"
    printf '#!/bin/sh\n' >"$dir/foreign/npm"
    chmod +x "$dir/foreign/npm"
    said=$(setup_print test-native "$dir/foreign:$PATH")
    tests=$(sed -n 's/^+ apt-get install -y //p' <<<"$said" | tail -n 1)
    [[ " $tests " != *" npm "* ]] || fail "setup.sh installs Debian's npm beside $dir/foreign/npm: $tests"
    [[ $said == *"leaving Debian's npm out: $dir/foreign/npm is there"* ]] ||
        fail "setup.sh left npm out without naming $dir/foreign/npm: $said"
    # Linked from the last directory of PATH to the first, so that each tool is the one the
    # shell finds.
    mapfile -t dirs < <(tr ':' '\n' <<<"$PATH" | tac)
    for path in "${dirs[@]}"; do
        [[ ! -d $path ]] || find -H "$path" -maxdepth 1 -executable \( -type f -o -type l \) -exec ln -sf -t "$dir/none" {} +
    done
    rm -f "$dir/none/npm"
    said=$(setup_print test-native "$dir/none")
    tests=$(sed -n 's/^+ apt-get install -y //p' <<<"$said" | tail -n 1)
    [[ " $tests " == *" npm "* ]] || fail "setup.sh leaves Debian's npm out where PATH has no npm: $tests"
    say "Debian's npm left out beside an npm of elsewhere, installed where PATH has none"
}

# The sizes are those of the release's Debian, whose compilers and musl made them.
docs_give_the_stubs_sizes() {
    local this arch stub size checked="" sizes=docs/architectures.md
    this=$(. /etc/os-release && echo "$VERSION_ID")
    if [[ $this != "${facts[debian]}" ]]; then
        say "sizes: none checked ($sizes gives Debian ${facts[debian]}'s, this is Debian $this)"
        return
    fi
    for arch in $built; do
        stub=$build/arch/$arch/launcher
        [[ $arch == "$host" ]] && stub=$build/launcher
        [[ -f $stub ]] || continue
        size=$(sed -n "s/^| $arch | \([0-9,]*\) |.*/\1/p" "$source/$sizes" | tr -d ,)
        [[ $size == "$(wc -c <"$stub")" ]] || fail "$sizes gives $arch ${size:-no} bytes, the stub has $(wc -c <"$stub")"
        checked+=" $arch"
    done
    [[ -n $checked ]] || fail "no built stub to check the sizes of $sizes against"
    say "sizes of$checked are the stubs'"
}

docs_links_ship() {
    local prefix=$scratch/readme-prefix doc=$scratch/readme-prefix/share/doc/launcher file
    install_build "$prefix"
    [[ -f $doc/README.md && -n $(find "$doc/docs" -name '*.md' 2>/dev/null) ]] ||
        fail "the README and its guides (docs/*.md) do not ship in share/doc/launcher"
    while IFS= read -r file; do
        links_resolve "$doc" "$file"
    done < <(cd "$doc" && find . -name '*.md' | cut -c3- | LC_ALL=C sort)
}

# Each relative link of FILE (under DIR) names a file or directory that lies there, and a
# #fragment a heading of its target, as the forges make a heading's anchor.
links_resolve() { # dir, file
    local dir=$1 file=$2 link target anchor base
    base=$(dirname "$file")
    for link in $(grep -o '](\([^)[:space:]]*\))' "$dir/$file" | sed 's/^](\(.*\))$/\1/' | grep -v ':' | sort -u); do
        target=${link%%#*} anchor=""
        [[ $link == *'#'* ]] && anchor=${link#*#}
        [[ -z $target ]] && target=$(basename "$file")
        [[ -e $dir/$base/$target ]] || fail "$file links to $link, and ${target} does not ship beside it"
        [[ -z $anchor ]] || headings_of "$dir/$base/$target" | grep -qxF "$anchor" ||
            fail "$file links to $link, and $target has no heading '#$anchor'"
    done
}

# The anchors of a Markdown file's headings: lowercase, punctuation dropped, spaces as hyphens.
headings_of() { # file
    sed -n '/^```/,/^```/d; s/^#\{1,6\} //p' "$1" | tr '[:upper:]' '[:lower:]' |
        sed -e 's/[^a-z0-9 _-]//g' -e 's/ /-/g'
}

# A configure step refuses, naming it, each setting the packages would carry cut, split or
# unsafe, a URL that would publish credentials, or that holds a query, a fragment, no host or a
# port TCP has not, and a LAUNCHER_ARCH that is no row of the table; it stops before anything is
# built.
check settings
check_settings() {
    local name value
    # setting | bad value
    while IFS='|' read -r name value; do
        configure_refuses "$name" "${value//\\n/$'\n'}"
    done <<'EOF'
LAUNCHER_MAINTAINER|the authors <authors@example.org>; and others
LAUNCHER_MAINTAINER|the authors\n<authors@example.org>
LAUNCHER_MAINTAINER|authors@example.org
LAUNCHER_HOMEPAGE|javascript:alert(1)
LAUNCHER_HOMEPAGE|https://example.org/a page
LAUNCHER_HOMEPAGE|https://example.org/;x
LAUNCHER_RELEASE_URL|ftp://example.org/release
LAUNCHER_RELEASE_URL|https://deploy:s3cret@launcher.example/release
LAUNCHER_HOMEPAGE|https://jo@launcher.example/
LAUNCHER_RELEASE_URL|https://launcher.example/release?token=s3cret
LAUNCHER_HOMEPAGE|https://launcher.example/#top
LAUNCHER_RELEASE_URL|https://launcher.example:99999/release
LAUNCHER_RELEASE_URL|https://launcher.example:0/release
LAUNCHER_HOMEPAGE|https://launcher.example:https/
LAUNCHER_HOMEPAGE|https:///launcher
LAUNCHER_IMAGE|Registry.example/Launcher
LAUNCHER_IMAGE|registry.example/launcher:1.0.0
LAUNCHER_ARCH|nonsense
EOF
}

configure_refuses() { # setting, value
    local dir=$scratch/settings said
    rm -rf "$dir"
    if said=$(cmake -S "$source" -B "$dir" "-D$1=$2" 2>&1); then
        fail "configure accepted $1='$2'"
    fi
    said=$(tr -s ' \n' ' ' <<<"$said")
    [[ $said == *"settings: $1 "* ]] || fail "configure refused $1='$2' without naming it: $said"
    # A secret in a URL (the table's s3cret) is not repeated, even in the refusal.
    [[ $said != *s3cret* ]] || fail "configure's refusal of $1 repeats its secret: $said"
    ! compgen -G "$dir/CMakeFiles/[0-9]*" >/dev/null || fail "configure looked for compilers before refusing $1"
    said=${said#*CMake Error at }
    say "$1='${2//$'\n'/\\n}' refused: ${said%% Call Stack*}"
}

# The architecture and kernel tables refuse, in one message that names the row or kernel and
# the field, a row or kernel that lacks a field, gives a word that is no field (also after ELF's
# words), or gives a field twice or without its value, a row given twice, and a kernel of no row.
check rows
check_rows() {
    local dir=$scratch/rows edit expected
    # what the table's copy gets (sed) | what the refusal says
    while IFS='|' read -r edit expected; do
        # The table's modules, and the formats it includes from beside them.
        rm -rf "$dir"
        mkdir -p "$dir/packaging"
        cp -r "$source/cmake" "$dir/cmake"
        cp "$source/packaging/formats.cmake" "$dir/packaging/"
        sed -i "$edit" "$dir/cmake/architectures.cmake"
        ! cmp -s "$source/cmake/architectures.cmake" "$dir/cmake/architectures.cmake" ||
            fail "the edit '$edit' changed nothing: the case no longer fits the table"
        script_refuses "$dir/cmake/architectures.cmake" "$expected" "the edit '$edit'"
    done <<'EOF'
s/^\(launcher_row(amd64 .*\) AUDIT X86_64 /\1 /|architectures.cmake: row amd64: lacks its field AUDIT
s/^\(launcher_row(amd64 .*\)OLDEST /\1OLDES /|architectures.cmake: row amd64: 'OLDES' is no field
s/^\(launcher_row(amd64 .*ELF 64 LSB 62\))/\1 CPU x86-64)/|architectures.cmake: row amd64: ELF is its class
s/^\(launcher_row(amd64 .*\)NAME x86_64 /\1NAME x86_64 NAME amd64 /|architectures.cmake: row amd64: NAME given 2 times
s/^\(launcher_row(amd64 .*\)IMAGE amd64 /\1IMAGE /|architectures.cmake: row amd64: IMAGE given without a value
s/^launcher_row(amd64 .*/&\n&/|architectures.cmake: row amd64: is in the table twice
s/^launcher_kernel(amd64 /launcher_kernel(amd65 /|architectures.cmake: kernel 1 (of row amd65): the architecture table has no row amd65
s/^\(launcher_kernel(amd64 .*\)MACHINE pc /\1/|architectures.cmake: kernel 1 (of row amd64): lacks its field MACHINE
EOF
    [[ $(cmake -P "$source/cmake/architectures.cmake") == *amd64* ]] || fail "the table itself gives no rows"
}

# The cmake script SCRIPT stops, saying EXPECTED, for WHAT it was given; what it said is shown.
script_refuses() {
    local said
    if said=$(cmake -P "$1" 2>&1); then
        fail "$3 was taken"
    fi
    said=$(tr -s ' \n' ' ' <<<"$said")
    [[ $said == *"$2"* ]] || fail "$3 was refused without saying '$2': $said"
    said=${said#*CMake Error at }
    say "$3 refused: ${said%% Call Stack*}"
}

# Every package of the table is a file of its own: no two rows or formats share a name, which
# would make one overwrite another in the release. A format's record is refused, naming it, where
# a field is missing or unknown, its ARCH is no row field, its FILE would name one file for every
# row or version, or its LAYOUT is none that launcher_layout knows.
check formats
check_formats() {
    local files record wanted
    files=$(table -DLAUNCHER_PRINT=files)
    [[ -z $(sort <<<"$files" | uniq -d) ]] || fail "two packages share a name: $(sort <<<"$files" | uniq -d | tr '\n' ' ')"
    say "$(wc -l <<<"$files") package files for $(table | wc -l) rows in the formats ${formats// /, }, each its own"
    # record | what the refusal says
    while IFS='|' read -r record wanted; do
        printf 'include("%s/cmake/architectures.cmake")\nlauncher_format(%s)\nlauncher_architecture(%s row)\n' \
            "$source" "$record" "$host" >"$scratch/format.cmake"
        script_refuses "$scratch/format.cmake" "formats.cmake: $wanted" "the record $record"
    done <<'EOF'
apk FILE launcher-VERSION-r0.ARCH.apk ARCH name|the record of 'apk' takes FILE, ARCH and LAYOUT
apk FILE launcher-VERSION-r0.ARCH.apk ARCH name LAYOUT archive SIGNED yes|the record of 'apk' takes FILE, ARCH and LAYOUT
apk FILE launcher-VERSION-r0.ARCH.apk ARCH row LAYOUT archive|the record of 'apk' names its architectures by 'row'
apk FILE launcher-r0.ARCH.apk ARCH name LAYOUT archive|the FILE of 'apk', launcher-r0.ARCH.apk, names no VERSION or no ARCH
apk FILE launcher-VERSION-r0.apk ARCH name LAYOUT archive|the FILE of 'apk', launcher-VERSION-r0.apk, names no VERSION or no ARCH
apk FILE launcher-VERSION-r0.ARCH.apk ARCH name LAYOUT alpine|the LAYOUT of 'apk' is alpine, which is none of launcher_layout's
EOF
}

# The release's source tarball, as distributions take it: signed by the release key, the commit's
# files and nothing else, and, unpacked where there is no git, its release build gives the
# release's stub of this machine byte for byte.
check source-tarball --requires release
check_source_tarball() {
    local dist tarball dir top said
    local -A row
    row_into row "$host"
    dist=$(release_dir) tarball=$(release_dir)/${facts[source_tarball]} dir=$scratch/source-tarball
    top=$dir/launcher-$version
    said=$(gpgv --keyring "$dist/${facts[keyring]}.pgp" "$tarball.asc" "$tarball" 2>&1) ||
        fail "gpgv refuses ${tarball##*/}.asc: $said"
    rm -rf "$dir"
    mkdir -p "$dir"
    tar -xzf "$tarball" -C "$dir"
    [[ ! -e $top/.git ]] || fail "${tarball##*/} holds a git repository"
    diff <(git -C "$(release_source)" ls-files | LC_ALL=C sort) \
        <(cd "$top" && find . ! -type d | cut -c3- | LC_ALL=C sort) ||
        fail "${tarball##*/} does not hold exactly the release commit's files"
    (cd "$top" && cmake --preset release -DLAUNCHER_BUILD_TESTS=OFF -DLAUNCHER_BUILD_BENCH=OFF &&
        cmake --build --preset release --target launcher) >"$dir.log" 2>&1 ||
        fail "building from ${tarball##*/}: $(tail -5 "$dir.log")"
    tar -xzOf "$dist/${row[archive]}" "${row[archive]%.tar.gz}/${row[archive_stubdir]}/launcher" |
        cmp - "$top/build/release/launcher" || fail "the stub built from ${tarball##*/} is not ${row[archive]}'s"
    tarball_reproduced "$tarball"
    say "${tarball##*/}, $(wc -c <"$tarball") bytes, signed, the same bytes again from docs/packaging.md's command; built where there is no git, the $host stub is the release's, sha256 $(sha256sum "$top/build/release/launcher" | cut -d' ' -f1)"
}

# The command that docs/packaging.md gives packagers, run in a clone of the released tree whose
# commit is tagged as a release tags it, makes TARBALL's bytes.
tarball_reproduced() { # tarball
    local clone=$scratch/source-tarball-clone guide=docs/packaging.md commands
    commands=$(sed -n '/^## .*the same bytes again$/,/^## /p' "$source/$guide" |
        sed -n '/^```sh$/,/^```$/{/^```/!p;/^```$/q}' | grep -v '^version=')
    [[ -n $commands ]] || fail "$guide gives no command that makes the source tarball"
    rm -rf "$clone"
    git clone -q "$(release_source)" "$clone"
    git -C "$clone" -c user.name=release -c user.email=release@launcher.test tag -a -m "launcher $version" "v$version"
    (cd "$clone" && env version="$version" bash -euo pipefail -c "$commands") >"$clone.log" 2>&1 ||
        fail "$guide's command fails: $(tail -3 "$clone.log")"
    cmp -s "$clone/${1##*/}" "$1" || fail "$guide's command gives other bytes than ${1##*/}"
}

# From a tree whose path holds a space, a quote and a letter outside ASCII, beside a directory
# named as the path's part before its space, which a build that split the path would read: this
# machine's suite passes (test-native), and a foreign row's packages are made and hold its stub.
check paths --every-row
check_paths() {
    local parent=$scratch/paths tree foreign=armhf format packages
    local -A row prefix
    tree="$parent/a b'c ü/launcher"
    rm -rf "$parent"
    mkdir -p "$parent/a"
    echo 'not the build tree' >"$parent/a/stray"
    copy_source "$tree"
    (cd "$tree" && cmake --workflow --preset test-native && cmake --preset release &&
        cmake --build --preset release --target "packages-$foreign") >"$parent.log" 2>&1 ||
        fail "under '$tree': $(tail -20 "$parent.log")"
    row_into row "$foreign"
    packages=$tree/build/release/arch/$foreign
    for format in $formats; do
        [[ -f $packages/${row[$format]} ]] || fail "no ${row[$format]} under '$tree'"
    done
    unpack_packages_into prefix "$foreign" "$packages" "$parent/unpacked"
    for format in $formats; do
        [[ -f ${prefix[$format]}/${row[${layout_of[$format]}_stubdir]}/launcher ]] ||
            fail "${row[$format]} holds no stub in ${row[${layout_of[$format]}_stubdir]}/"
    done
    say "under '$tree': $(grep -E 'tests passed' "$parent.log"); the $foreign packages made"
}

# What ships is what git tracks: a note left untracked beside an example and a build tree that
# .gitignore hides in another are in none of this machine's packages, and every tracked file of
# each example is. A tree that is no git checkout (the source tarball's) ships what it holds,
# which is the commit's files.
check shipped
check_shipped() {
    local dir=$scratch/shipped tracked kind tree format count names
    local -A row
    row_into row "$host"
    rm -rf "$dir"
    copy_source "$dir/git"
    echo 'not for users' >"$dir/git/examples/hello/notes.txt"
    mkdir -p "$dir/git/examples/bundle/build"
    echo 'UPLOAD_TOKEN:STRING=s3cret' >"$dir/git/examples/bundle/build/CMakeCache.txt"
    mkdir -p "$dir/plain"
    git -C "$dir/git" archive HEAD | tar -xf - -C "$dir/plain"
    tracked=$(git -C "$dir/git" ls-files examples | LC_ALL=C sort)
    for kind in git plain; do
        tree=$dir/$kind
        (cd "$tree" && cmake --preset native -DLAUNCHER_BUILD_TESTS=OFF -DLAUNCHER_BUILD_BENCH=OFF &&
            cmake --build build/native --target packages) >"$dir/$kind.log" 2>&1 ||
            fail "packages of the $kind tree: $(tail -5 "$dir/$kind.log")"
        names=""
        for format in $formats; do
            count=$(ships_tracked_examples "$format" "$tree/build/native/${row[$format]}" "$tracked")
            names+=${names:+, }${row[$format]}
        done
        say "from the $kind tree, $names each ship the $count files that git tracks of their examples, and nothing else"
    done
}

# The package's files under examples/, unpacked as its users' tools do, are exactly the tracked
# files of the examples it ships; prints how many.
ships_tracked_examples() { # format, package, the tracked files under examples/, one a line
    local package=$2 prefix shipped examples wanted
    prefix=$(unpack_package "$1" "$package" "$scratch/shipped-$1")
    shipped=$(cd "$prefix/share/doc/launcher" 2>/dev/null && find examples ! -type d | LC_ALL=C sort || true)
    examples=$(cut -d/ -f1-2 <<<"$shipped" | sort -u)
    wanted=$(while read -r example; do grep -F "$example/" <<<"$3"; done <<<"$examples" | LC_ALL=C sort)
    [[ -n $shipped && $shipped == "$wanted" ]] ||
        fail "${package##*/} ships under examples/: $(tr '\n' ' ' <<<"$shipped"); git tracks: $(tr '\n' ' ' <<<"$wanted")"
    wc -l <<<"$shipped"
}

# No setting of git's changes the source tarball: each of the maintainer's, the system's, the
# environment's and the repository's own (its attributes, a filter, a replaced object) gives a
# tarball of the same bytes as a clone that has none. Where one changes what git checks out,
# the tree checked out again under it is no longer the commit's bytes, which the packages would
# carry, and the release says so, naming a file (a signed one refuses).
check tarball-git
check_tarball_git() {
    local dir=$scratch/tarball-git variant named tree settings plain said
    rm -rf "$dir"
    mkdir -p "$dir/home"
    # variant | the file named once the tree is checked out again under it
    while IFS='|' read -r variant named; do
        tree=$dir/$variant
        copy_source "$tree"
        settings=(HOME="$dir/home")
        case $variant in
        global-crlf | global-export-ignore) settings=(HOME="$dir/$variant.home") ;;&
        global-crlf) git_gives "$dir/$variant.home" '* text eol=crlf' ;;
        global-export-ignore) git_gives "$dir/$variant.home" 'tests/ export-ignore' ;;
        system-crlf) settings+=(GIT_CONFIG_SYSTEM="$dir/$variant.home/.gitconfig") &&
            git_gives "$dir/$variant.home" '*.md text eol=crlf' ;;
        environment) settings+=(GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=core.attributesFile
            GIT_CONFIG_VALUE_0="$dir/$variant.home/attributes") && git_gives "$dir/$variant.home" 'docs/ export-ignore' ;;
        repository-attributes) echo '*.sh export-ignore' >"$tree/.git/info/attributes" ;;
        repository-filter) echo 'README.md filter=mark' >"$tree/.git/info/attributes" &&
            git -C "$tree" config filter.mark.smudge 'sed s/launcher/LAUNCHER/g' ;;
        replaced) git -C "$tree" replace "HEAD:LICENSE" "$(echo 'no licence' | git -C "$tree" hash-object -w --stdin)" ;;
        esac
        said=$(tarball_of "$tree" "${settings[@]}")
        [[ $variant == none ]] && plain=$tree.dist/${facts[source_tarball]}
        cmp -s "$plain" "$tree.dist/${facts[source_tarball]}" ||
            fail "with $variant, ${facts[source_tarball]} is another: $(tarballs_differ "$plain" "$tree.dist/${facts[source_tarball]}")"
        [[ $said != *"not the commit's bytes"* ]] || fail "with $variant, the tree is said not to be the commit's: $said"
        (cd "$tree" && env "${settings[@]}" git rm -r -q --cached . && env "${settings[@]}" git reset -q --hard)
        said=$(tarball_of "$tree" "${settings[@]}")
        if [[ -n $named ]]; then
            [[ $said == *"not the commit's bytes ("*"$named"* ]] ||
                fail "with $variant, the tree checked out again is not said to differ from the commit in $named: $said"
            said=${said#*dist: }
            said="; checked out again: ${said%% Call Stack*}"
        else
            [[ $said != *"not the commit's bytes"* ]] || fail "with $variant, the tree checked out again is said to differ: $said"
            said=""
        fi
        say "with $variant, ${facts[source_tarball]} has the bytes of a clone without it$said"
    done <<'EOF'
none|
global-crlf|.ci/run
global-export-ignore|
system-crlf|NEWS.md
environment|
repository-attributes|
repository-filter|README.md
replaced|LICENSE
EOF
}

# Makes the source tarball of a tree in TREE.dist, in an environment of the given settings; prints
# what the script said.
tarball_of() { # tree, then the environment's settings
    local tree=$1 said
    shift
    said=$(env "$@" cmake -DSOURCE_DIR="$tree" -DDIST_DIR="$tree.dist" -P "$source/packaging/source/tarball.cmake" 2>&1) ||
        fail "the tarball of $tree: $said"
    tr -s ' \n' ' ' <<<"$said"
}

# A git configuration in HOME/.gitconfig, the maintainer's or the system's: an attributes file
# that holds ATTRIBUTES.
git_gives() { # home, attributes
    mkdir -p "$1"
    echo "$2" >"$1/attributes"
    HOME=$1 git config --global core.attributesFile "$1/attributes"
}

# What tells two source tarballs apart: how many files differ, the first of them, and how many
# one holds alone.
tarballs_differ() { # tarball, tarball
    local one=$1.unpacked other=$2.unpacked changed alone
    rm -rf "$one" "$other"
    mkdir -p "$one" "$other"
    tar -xzf "$1" -C "$one" && tar -xzf "$2" -C "$other"
    changed=$(diff -rq "$one" "$other" | sed -n "s|^Files $one/\(.*\) and .* differ$|\1|p")
    alone=$(comm -3 <(cd "$one" && find . ! -type d | sort) <(cd "$other" && find . ! -type d | sort) | wc -l)
    echo "files that differ: $(grep -c . <<<"$changed")${changed:+ (first ${changed%%$'\n'*})}, files in one alone: $alone"
}
