# SPDX-License-Identifier: MIT
# The checks of the .tar.gz archives and the install they hold (sourced by ../check.sh).

# How the checks that treat every format alike unpack an archive (check-lib.sh's unpack_package):
# as tar does, into the directory; its prefix is its one top directory.
archive_unpack() { # archive, directory
    local top=${1##*/}
    tar -C "$2" -xzf "$1" || fail "cannot unpack ${1##*/}"
    echo "$2/${top%.tar.gz}"
}

# `cmake --install` puts exactly its install_manifest.txt in place, as every archive holds it,
# and pkg-config names the installed stub.
check install --requires release --lock install-tree
check_install() {
    local prefix=$scratch/prefix listed present stub found arch
    local -A host_row
    install_build "$prefix"
    listed=$(sed "s|^$prefix/||" "$build/install_manifest.txt" | sort)
    present=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
    [[ $listed == "$present" ]] || fail "the install differs from install_manifest.txt:
$(diff <(echo "$listed") <(echo "$present"))"
    [[ ! -e $prefix/bin ]] || fail "the install made $prefix/bin"
    row_into host_row "$host"
    stub=$prefix/${host_row[archive_stubdir]}/launcher
    [[ $(stat -c %a "$stub") == 755 ]] || fail "the stub is installed mode $(stat -c %a "$stub")"
    for arch in $built; do archive_holds_install "$arch" "$listed"; done
    found=$(PKG_CONFIG_PATH=$prefix/${host_row[archive_libdir]}/pkgconfig pkg-config --variable=launcher launcher)
    [[ -x $found && $(realpath "$found") == "$stub" ]] || fail "pkg-config names '$found'"
    say "$(wc -l <<<"$listed") files as install_manifest.txt lists them, as every archive holds them; pkg-config: $found"
}

# The row's archive holds the files of this machine's install, under its top directory: but
# each archive names its own row's files, its imported target's, its bill of materials, VEX and
# link map.
archive_holds_install() { # arch, the install's files
    local tarball mode owner name held
    local -A row host_row
    row_into row "$1"
    row_into host_row "$host"
    tarball=$(release_dir)/${row[archive]}
    [[ -f $tarball ]] || fail "no $tarball"
    held=$(inspect tar-entries "$tarball" | while read -r mode owner name; do
        [[ $mode == d* ]] || echo "${name#*/}"
    done | sed -e "s/-$1\(-release\)\{0,1\}\.cmake$/-$host\1.cmake/" \
        -e "s/^\(.*\/\)${row[sbom]//./\\.}$/\1${host_row[sbom]}/" \
        -e "s/^\(.*\/\)${row[vex]//./\\.}$/\1${host_row[vex]}/" \
        -e "s/^\(.*\/\)${row[openvex]//./\\.}$/\1${host_row[openvex]}/" \
        -e "s/^\(.*\/\)${row[linkmap]//./\\.}$/\1${host_row[linkmap]}/" | sort)
    [[ $held == "$2" ]] || fail "${tarball##*/} holds other files than the install:
$(diff <(echo "$2") <(echo "$held"))"
}

# An archive unpacked under a path with spaces: docs/bundling.md's pkg-config recipes name a file
# that is not there (pkgconf escapes the space), and the forms it gives for such paths
# work, with Make and the shell, and with Meson.
check archive-spaces --requires release
check_archive_spaces() {
    local dir="$scratch/an archive/under spaces" top stub plain
    local -A host_row
    row_into host_row "$host"
    rm -rf "$scratch/an archive"
    mkdir -p "$dir"
    tar -C "$dir" -xzf "$(release_dir)/${host_row[archive]}"
    top=$dir/${host_row[archive]%.tar.gz}
    stub=$top/${host_row[archive_stubdir]}/launcher
    export PKG_CONFIG_PATH=$top/${host_row[archive_libdir]}/pkgconfig
    plain=$(pkg-config --variable=launcher launcher)
    [[ ! -e $plain && $plain == *'\ '* ]] || fail "pkgconf now gives '$plain': docs/bundling.md says otherwise"
    make_recipe_installs "$stub"
    meson_lines_install "$stub"
    say "archive under '${dir#"$scratch/"}': pkg-config gives '${plain#"$scratch/"}', which is not there; docs/bundling.md's forms for such paths install the stub with Make and Meson"
}

make_recipe_installs() { # the stub it must install
    printf 'install:\n\tinstall -m 755 "$$(pkg-config --variable=launcher launcher | sed '\''s/\\\\ / /g'\'')" "$(DESTDIR)/myapp"\n' \
        >"$scratch/Makefile"
    rm -rf "$scratch/make-dest"
    mkdir -p "$scratch/make-dest"
    make -s -f "$scratch/Makefile" install DESTDIR="$scratch/make-dest" || fail "the Makefile recipe failed"
    cmp -s "$scratch/make-dest/myapp" "$1" || fail "the Makefile recipe installed no stub"
}

meson_lines_install() { # the stub they must install
    local meson=$scratch/meson-spaces
    rm -rf "$meson"
    mkdir -p "$meson"
    cat >"$meson/meson.build" <<'EOF'
project('spaces', meson_version: '>=1.0')
launcher = dependency('launcher', version: '>=1.0')
stub = launcher.get_variable(pkgconfig: 'launcher').replace('\\ ', ' ')
install_data(stub, rename: 'myapp', install_dir: 'myapp', install_mode: 'rwxr-xr-x')
EOF
    (meson setup "$meson/build" "$meson" --prefix "$meson/app" && meson install -C "$meson/build") \
        >"$meson.log" 2>&1 || fail "the Meson lines failed: $(tail -5 "$meson.log")"
    cmp -s "$meson/app/myapp/myapp" "$1" || fail "the Meson lines installed no stub"
}
