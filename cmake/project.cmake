# SPDX-License-Identifier: MIT
# The project's own facts, each written once: its version, what it says of itself, who
# publishes it and where, the names of the release's own files, and the Debian packages that
# build, test and release it. The rows it is built for are cmake/architectures.cmake's, which
# includes this file; `cmake -P cmake/architectures.cmake` answers questions about both.
include_guard(GLOBAL)

set(LAUNCHER_VERSION 1.0.0)
# What it does, in the words that its packages, pkg-config file and SBOMs give after "stub that".
set(LAUNCHER_SUMMARY "runs the launch.sh beside it with /bin/sh")
# Who publishes the packages, where users find the project, where the release directory is
# published as it is (any static web server, or file:) and the name its container image is
# pushed under. The packages, the repository files and the README's lines name them. These are
# placeholders, which a try-out keeps and a signed release refuses: a maintainer sets them, with
# the key that signs (LAUNCHER_SIGNING_KEY, a fingerprint, from the maintainer's GNUPGHOME), in a
# user preset that inherits the signed one (docs/releasing.md's first-release steps).
foreach(setting "LAUNCHER_HOMEPAGE=https://launcher.example/"
                "LAUNCHER_MAINTAINER=the launcher authors <authors@launcher.example>"
                "LAUNCHER_RELEASE_URL=https://launcher.example/release"
                "LAUNCHER_IMAGE=launcher.example/launcher")
  string(FIND "${setting}" "=" at)
  string(SUBSTRING "${setting}" 0 ${at} name)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${setting}" ${at} -1 value)
  set(LAUNCHER_PLACEHOLDER_${name} "${value}")
  if(NOT DEFINED ${name})
    set(${name} "${value}")
  endif()
endforeach()
# The release's own files beside the packages: the public key (.pgp binary, .asc armoured), the
# container image as one OCI archive, the source tarball, and the apt repository's suite.
set(LAUNCHER_KEYRING launcher-archive-keyring)
set(LAUNCHER_IMAGE_ARCHIVE launcher-${LAUNCHER_VERSION}-oci.tar)
set(LAUNCHER_SOURCE_TARBALL launcher-${LAUNCHER_VERSION}.tar.gz)
set(LAUNCHER_APT_SUITE stable)
# Where a user places the release key they checked, for dnf, as Fedora keeps its own keys.
set(LAUNCHER_RPM_KEY /etc/pki/rpm-gpg/RPM-GPG-KEY-launcher)
# The Debian release that a release is made on, whose compilers and musl made the sizes that
# docs/architectures.md gives.
set(LAUNCHER_RELEASE_DEBIAN 13)

# The Debian packages: to build the launcher and run the demo (git, which a checkout's build
# asks for the files it tracks and the commit's time); to run the tests, the benchmark
# and the package checks; to make a release (signed, with its source tarball from git, its .rpm
# files from rpm, its repositories and image), which `setup.sh dist` installs without the tests'.
# The foreign rows' own, and the emulators that run them, are asked of apt (packages-cross).
set(LAUNCHER_PACKAGES_BUILD cmake make gcc g++ musl-tools dpkg-dev git)
set(LAUNCHER_PACKAGES_TEST libgtest-dev libbenchmark-dev lintian git pkgconf binutils rpm rpmlint
                           cpio meson ninja-build sqv dnf mmdebstrap skopeo podman busybox-static
                           jq python3 python3-jsonschema npm)
set(LAUNCHER_PACKAGES_RELEASE git rpm gpg gpgv sqv apt-utils createrepo-c buildah xz-utils
                              debian-keyring)
