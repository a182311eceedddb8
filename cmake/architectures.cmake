# SPDX-License-Identifier: MIT
# The project's facts, each written once: its version and settings, the Debian packages that
# build and test it, and every architecture it is built for, one row each, keyed by its Debian
# name, with the names of its packages and where each layout installs it. A row holds only what
# the machine cannot be asked; the GNU and multiarch triplets come from dpkg-architecture, the
# binfmt magic from the files of Debian's qemu, and whether Debian ships a row's musl and cross
# compilers from apt, so that one table serves every Debian release.
#
#   own    "-", or the target flags (comma-separated) of a row whose Debian build targets a newer
#          CPU than distributions that take our package run on: its stub is compiled with them
#          and linked against a musl built here with them (packaging/musl/), whatever Debian
#          ships, and against none of GCC's runtime objects, which Debian built for that newer CPU
#   qemu   qemu-user's name for it: qemu-<qemu>
#   oldest the oldest CPU the row runs on, as qemu's model: the baseline Debian builds the row for
#          (the compiler's default -march), lowered to what distributions that take our package
#          build for (armhf: ARMv6 with VFPv2, as the Raspberry Pi Zero and 1); s390x: z900,
#          because qemu's user mode cannot run Debian's z196 baseline, and the closest model it
#          runs is older
#   align  the LOAD alignment that every kernel of the architecture can map: 64 KiB where its
#          page may be 16 or 64 KiB
#   name   its name outside Debian, as rpm calls it: it names the archive and the .rpm
#   image  its platforms in the container image's index, after linux/: architecture[/variant],
#          comma-separated where one stub serves several
#   elf    ELF class, byte order and machine, then FLAGSMASK=VALUE where e_flags tell the ABI
#          apart (ARM's EABI version and float ABI, ppc64's ELFv2, mips's o32 or n64,
#          LoongArch's LP64D)
#
# A row's musl is Debian's musl-dev:<arch> where apt has a candidate for it on this machine,
# and otherwise (or where the row has its own flags) the one built here from Debian's musl
# source, of this machine's musl-dev version. A row whose cross compiler this machine's Debian
# does not ship is left out of its builds, with one line to say why.
#
# `cmake -P cmake/architectures.cmake` answers questions about them, which `cmake -P
# cmake/query.cmake` lists; what is derived from a row is in cmake/rows.cmake, what is asked of
# Debian in cmake/debian.cmake, and how a row's executables run here in cmake/emulation.cmake.
include_guard(GLOBAL)
cmake_policy(VERSION 3.25)

set(LAUNCHER_VERSION 1.0.0)
# What it does, in the words that its packages, pkg-config file and SBOMs give after "stub that".
set(LAUNCHER_SUMMARY "runs the launch.sh beside it with /bin/sh")
# Who publishes the packages, where users find the project, where the release directory is
# published as it is (any static web server, or file:) and the name its container image is
# pushed under. The packages, the repository files and the README's lines name them. These are
# placeholders, which a try-out keeps and a signed release refuses: a maintainer sets them, with
# the key that signs (LAUNCHER_SIGNING_KEY, a fingerprint, from the maintainer's GNUPGHOME), in a
# user preset that inherits the signed one (the README's first-release steps).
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
# The package formats, each made (and its repository, where it has one) by packaging/<format>/,
# and the name of a row's package in it: VERSION the version, ARCH the row's Debian name, NAME
# its name outside Debian.
set(LAUNCHER_PACKAGE_FORMATS
  "archive launcher-VERSION-linux-NAME.tar.gz"
  "deb     launcher_VERSION_ARCH.deb"
  "rpm     launcher-VERSION-1.NAME.rpm")
# Where a user places the release key they checked, for dnf, as Fedora keeps its own keys.
set(LAUNCHER_RPM_KEY /etc/pki/rpm-gpg/RPM-GPG-KEY-launcher)
# The Debian release that a release is made on, whose compilers and musl the README's sizes are.
set(LAUNCHER_RELEASE_DEBIAN 13)

# The Debian packages: to build the launcher and run the demo; to run the tests, the benchmark
# and the package checks; to make a release (signed, with its source tarball from git, its .rpm
# files from rpm, its repositories and image), which `setup.sh dist` installs without the tests'.
# The foreign rows' own, and the emulators that run them, are asked of apt (packages-cross below).
set(LAUNCHER_PACKAGES_BUILD cmake make gcc g++ musl-tools dpkg-dev)
set(LAUNCHER_PACKAGES_TEST libgtest-dev libbenchmark-dev lintian git pkgconf binutils rpm rpmlint
                           cpio meson ninja-build sqv dnf mmdebstrap skopeo podman busybox-static
                           jq python3 python3-jsonschema npm)
set(LAUNCHER_PACKAGES_RELEASE git rpm gpg gpgv sqv apt-utils createrepo-c buildah xz-utils
                              debian-keyring)

set(LAUNCHER_ARCHITECTURE_ROWS
  # arch   own                             qemu        oldest            align   name        image          elf
  "amd64    -                              x86_64      qemu64            0x1000  x86_64      amd64          64 LSB 62"
  "arm64    -                              aarch64     cortex-a53        0x10000 aarch64     arm64/v8       64 LSB 183"
  "armhf    -march=armv6+fp,-mfpu=vfp,-marm arm        arm1176           0x1000  armv7hl     arm/v7,arm/v6  32 LSB 40 0xff000600=0x05000400"
  "armel    -                              arm         arm926            0x1000  armv5tel    arm/v5         32 LSB 40 0xff000600=0x05000200"
  "i386     -                              i386        pentium2          0x1000  i686        386            32 LSB 3"
  "ppc64el  -                              ppc64le     power8            0x10000 ppc64le     ppc64le        64 LSB 21 0x3=0x2"
  "s390x    -                              s390x       z900              0x1000  s390x       s390x          64 MSB 22"
  "mips64el -                              mips64el    MIPS64R2-generic  0x10000 mips64el    mips64le       64 LSB 8 0xf020=0x0"
  "mipsel   -                              mipsel      24Kf              0x10000 mipsel      mipsle         32 LSB 8 0xf020=0x1000"
  "riscv64  -                              riscv64     rv64              0x1000  riscv64     riscv64        64 LSB 243 0x6=0x4"
  "loong64  -                              loongarch64 la464             0x10000 loongarch64 loong64        64 LSB 258 0x7=0x3")

# The kernels that start each row's stub in the suite's kernel tier (tests/kernel/): Debian's own,
# booted by qemu-system, at least one with 4 KiB pages where Debian has one and every larger page
# size that Debian ships for the row. A row has one line a kernel:
#   arch     the row whose stub it boots
#   package  the kernel's metapackage, "|" between names that Debian releases give it: the first
#            that apt has is booted, and a kernel that none names here is left out, in one line
#   debarch  the Debian architecture of the kernel and of the busybox-static beside the stub:
#            armhf's ARMv6 claim is proven on the Raspberry Pi's armel kernel
#   qemu     qemu-system-<qemu>, from the first of the packages (after "=", "|" between them)
#            that apt has
#   machine, cpu ("-": the machine's own), memory (MiB), console: how qemu boots it, each the
#            quickest that works, with the row's oldest CPU where the machine takes it
#   dtb, append ("-": none): the device tree that the kernel package ships for the board, and
#            what the board needs on the kernel's command line
# No Debian kernel boots a board that qemu emulates with an ARMv5 CPU (the marvell flavour has no
# versatilepb), so armel's stub is proven on the ARMv6 and ARMv7 kernels; Debian's archive has no
# LoongArch kernel. Their user-mode cases stay.
set(LAUNCHER_KERNEL_ROWS
  # arch   package                                       debarch qemu                                  machine          cpu         memory console  dtb                  append
  "amd64    linux-image-amd64                            amd64   x86_64=qemu-system-x86                pc               qemu64      128    ttyS0    -                    -"
  "i386     linux-image-686                              i386    i386=qemu-system-x86                  pc               pentium2    128    ttyS0    -                    -"
  "arm64    linux-image-arm64                            arm64   aarch64=qemu-system-arm               virt             cortex-a53  128    ttyAMA0  -                    -"
  "arm64    linux-image-arm64-16k|linux-image-6.12-arm64-16k arm64 aarch64=qemu-system-arm             virt             cortex-a76  128    ttyAMA0  -                    -"
  "armhf    linux-image-armmp                            armhf   arm=qemu-system-arm                   virt             cortex-a7   128    ttyAMA0  -                    -"
  "armhf    linux-image-rpi                              armel   arm=qemu-system-arm                   raspi0           arm1176     512    ttyAMA0  bcm2835-rpi-zero.dtb initcall_blacklist=bcm2835_power_driver_init"
  "armel    linux-image-armmp                            armhf   arm=qemu-system-arm                   virt             cortex-a7   128    ttyAMA0  -                    -"
  "armel    linux-image-rpi                              armel   arm=qemu-system-arm                   raspi0           arm1176     512    ttyAMA0  bcm2835-rpi-zero.dtb initcall_blacklist=bcm2835_power_driver_init"
  "ppc64el  linux-image-powerpc64le                      ppc64el ppc64=qemu-system-ppc                 pseries          power8      256    hvc0     -                    -"
  "ppc64el  linux-image-powerpc64le-64k|linux-image-6.12-powerpc64le-64k ppc64el ppc64=qemu-system-ppc pseries          power8      256    hvc0     -                    -"
  "s390x    linux-image-s390x                            s390x   s390x=qemu-system-s390x|qemu-system-misc s390-ccw-virtio -          256    ttysclp0 -                    -"
  "mips64el linux-image-5kc-malta                        mips64el mips64el=qemu-system-mips            malta            5KEc        128    ttyS0    -                    -"
  "mips64el linux-image-loongson-3                       mips64el mips64el=qemu-system-mips            loongson3-virt   Loongson-3A1000 512 ttyS0   -                    -"
  "mipsel   linux-image-4kc-malta                        mipsel  mipsel=qemu-system-mips               malta            24Kf        128    ttyS0    -                    -"
  "riscv64  linux-image-riscv64                          riscv64 riscv64=qemu-system-riscv|qemu-system-misc virt         rv64        256    ttyS0    -                    -")

set(LAUNCHER_ARCHITECTURES "")
foreach(row IN LISTS LAUNCHER_ARCHITECTURE_ROWS)
  separate_arguments(row UNIX_COMMAND "${row}")
  list(GET row 0 arch)
  list(APPEND LAUNCHER_ARCHITECTURES ${arch})
  set(_launcher_row_${arch} "${row}")
endforeach()

# What is derived from the rows, and asked of the machine, lives in modules of its own.
foreach(module rows debian emulation kernels scripts settings)
  include("${CMAKE_CURRENT_LIST_DIR}/${module}.cmake")
endforeach()
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  include("${CMAKE_CURRENT_LIST_DIR}/query.cmake")
endif()
