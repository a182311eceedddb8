# SPDX-License-Identifier: MIT
# The architectures the project is built for, each written once: one row each, keyed by its
# Debian name, with the names of its packages and where each layout installs it. A row is a call
# of launcher_row(ARCH FIELD VALUE...) (cmake/rows.cmake), which refuses a field that it lacks or
# does not know; every consumer asks a field by its name. A row holds only what the machine
# cannot be asked; the GNU and multiarch triplets come from dpkg-architecture, the binfmt magic
# from the files of Debian's qemu, and whether Debian ships a row's musl and cross compilers from
# apt, so that one table serves every Debian release.
#
#   QEMU   qemu-user's name for it: qemu-<QEMU>
#   OLDEST the oldest CPU the row runs on, as qemu's model: the baseline Debian builds the row for
#          (the compiler's default -march), lowered to what distributions that take our package
#          build for (armhf: ARMv6 with VFPv2, as the Raspberry Pi Zero and 1); s390x: z900,
#          because qemu's user mode cannot run Debian's z196 baseline, and the closest model it
#          runs is older
#   ALIGN  the LOAD alignment that every kernel of the architecture can map: 64 KiB where its
#          page may be 16 or 64 KiB
#   NAME   its name outside Debian, as rpm calls it: it names the archive and the .rpm
#   IMAGE  its platforms in the container image's index, after linux/: architecture[/variant],
#          comma-separated where one stub serves several
#   AUDIT  the kernel's name for its processes, AUDIT_ARCH_<AUDIT> in <linux/audit.h>: the suite
#          checks that the tracer's reading of ELF gives that constant
#   ELF    ELF class, byte order and machine, then FLAGSMASK=VALUE where e_flags tell the ABI
#          apart (ARM's EABI version and float ABI, ppc64's ELFv2, mips's o32 or n64,
#          LoongArch's LP64D)
#   OWN    (optional) the target flags, comma-separated, of a row whose Debian build targets a
#          newer CPU than distributions that take our package run on: its stub is compiled with
#          them and linked against a musl built here with them (packaging/musl/), whatever Debian
#          ships, and against none of GCC's runtime objects, which Debian built for that newer CPU
#   MUSL_CFLAGS  (optional) the C flags, comma-separated, that Debian's musl source adds for the
#          row (DEB_CFLAGS_MAINT_APPEND in its debian/rules), which a musl built here takes too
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

# The version, the project's texts and settings, and its Debian packages.
include("${CMAKE_CURRENT_LIST_DIR}/project.cmake")

# The package formats, each a record of its own.
include("${CMAKE_CURRENT_LIST_DIR}/../packaging/formats.cmake")

# The rows. rows.cmake holds launcher_row() and what is derived from a row.
include("${CMAKE_CURRENT_LIST_DIR}/rows.cmake")
launcher_row(amd64    QEMU x86_64      OLDEST qemu64           ALIGN 0x1000  NAME x86_64      IMAGE amd64         AUDIT X86_64      ELF 64 LSB 62)
launcher_row(arm64    QEMU aarch64     OLDEST cortex-a53       ALIGN 0x10000 NAME aarch64     IMAGE arm64/v8      AUDIT AARCH64     ELF 64 LSB 183)
launcher_row(armhf    QEMU arm         OLDEST arm1176          ALIGN 0x1000  NAME armv7hl     IMAGE arm/v7,arm/v6 AUDIT ARM         ELF 32 LSB 40 0xff000600=0x05000400
                      OWN -march=armv6+fp,-mfpu=vfp,-marm)
launcher_row(armel    QEMU arm         OLDEST arm926           ALIGN 0x1000  NAME armv5tel    IMAGE arm/v5        AUDIT ARM         ELF 32 LSB 40 0xff000600=0x05000200)
launcher_row(i386     QEMU i386        OLDEST pentium2         ALIGN 0x1000  NAME i686        IMAGE 386           AUDIT I386        ELF 32 LSB 3)
launcher_row(ppc64el  QEMU ppc64le     OLDEST power8           ALIGN 0x10000 NAME ppc64le     IMAGE ppc64le       AUDIT PPC64LE     ELF 64 LSB 21 0x3=0x2
                      MUSL_CFLAGS -mlong-double-64)
launcher_row(s390x    QEMU s390x       OLDEST z900             ALIGN 0x1000  NAME s390x       IMAGE s390x         AUDIT S390X       ELF 64 MSB 22)
launcher_row(mips64el QEMU mips64el    OLDEST MIPS64R2-generic ALIGN 0x10000 NAME mips64el    IMAGE mips64le      AUDIT MIPSEL64    ELF 64 LSB 8 0xf020=0x0)
launcher_row(mipsel   QEMU mipsel      OLDEST 24Kf             ALIGN 0x10000 NAME mipsel      IMAGE mipsle        AUDIT MIPSEL      ELF 32 LSB 8 0xf020=0x1000)
launcher_row(riscv64  QEMU riscv64     OLDEST rv64             ALIGN 0x1000  NAME riscv64     IMAGE riscv64       AUDIT RISCV64     ELF 64 LSB 243 0x6=0x4)
launcher_row(loong64  QEMU loongarch64 OLDEST la464            ALIGN 0x10000 NAME loongarch64 IMAGE loong64       AUDIT LOONGARCH64 ELF 64 LSB 258 0x7=0x3)

# The kernels that start each row's stub in the suite's kernel tier (tests/kernel/): Debian's own,
# booted by qemu-system, at least one with 4 KiB pages where Debian has one and every larger page
# size that Debian ships for the row. A kernel is a call of launcher_kernel(ARCH FIELD VALUE...)
# (cmake/kernels.cmake), ARCH the row whose stub it boots, a row as many as it has kernels:
#   DEBARCH  the Debian architecture of the kernel and of the busybox-static beside the stub:
#            armhf's ARMv6 claim is proven on the Raspberry Pi's armel kernel
#   QEMU     <binary>=<packages>: qemu-system-<binary>, from the first of the packages ("|"
#            between them) that apt has
#   MACHINE, CPU (optional: the machine's own), MEMORY (MiB), CONSOLE: how qemu boots it, each
#            the quickest that works, with the row's oldest CPU where the machine takes it
#   PACKAGE  the kernel's metapackage, "|" between names that Debian releases give it: the first
#            that apt has is booted, and a kernel that none names here is left out, in one line
#   DTB, APPEND (optional): the device tree that the kernel package ships for the board, and what
#            the board needs on the kernel's command line: x86's no_timer_check, since an
#            emulated CPU on a busy host can miss the timer interrupts that the kernel counts
#            through the IO-APIC at boot, and it then panics
# No Debian kernel boots a board that qemu emulates with an ARMv5 CPU (the marvell flavour has no
# versatilepb), so armel's stub is proven on the ARMv6 and ARMv7 kernels; Debian's archive has no
# LoongArch kernel. Their user-mode cases stay.
include("${CMAKE_CURRENT_LIST_DIR}/kernels.cmake")
launcher_kernel(amd64    DEBARCH amd64    QEMU x86_64=qemu-system-x86                     MACHINE pc              CPU qemu64          MEMORY 128 CONSOLE ttyS0    PACKAGE linux-image-amd64 APPEND no_timer_check)
launcher_kernel(i386     DEBARCH i386     QEMU i386=qemu-system-x86                       MACHINE pc              CPU pentium2        MEMORY 128 CONSOLE ttyS0    PACKAGE linux-image-686 APPEND no_timer_check)
launcher_kernel(arm64    DEBARCH arm64    QEMU aarch64=qemu-system-arm                    MACHINE virt            CPU cortex-a53      MEMORY 128 CONSOLE ttyAMA0  PACKAGE linux-image-arm64)
launcher_kernel(arm64    DEBARCH arm64    QEMU aarch64=qemu-system-arm                    MACHINE virt            CPU cortex-a76      MEMORY 128 CONSOLE ttyAMA0  PACKAGE linux-image-arm64-16k|linux-image-6.12-arm64-16k)
launcher_kernel(armhf    DEBARCH armhf    QEMU arm=qemu-system-arm                        MACHINE virt            CPU cortex-a7       MEMORY 128 CONSOLE ttyAMA0  PACKAGE linux-image-armmp)
launcher_kernel(armhf    DEBARCH armel    QEMU arm=qemu-system-arm                        MACHINE raspi0          CPU arm1176         MEMORY 512 CONSOLE ttyAMA0  PACKAGE linux-image-rpi
                         DTB bcm2835-rpi-zero.dtb APPEND initcall_blacklist=bcm2835_power_driver_init)
launcher_kernel(armel    DEBARCH armhf    QEMU arm=qemu-system-arm                        MACHINE virt            CPU cortex-a7       MEMORY 128 CONSOLE ttyAMA0  PACKAGE linux-image-armmp)
launcher_kernel(armel    DEBARCH armel    QEMU arm=qemu-system-arm                        MACHINE raspi0          CPU arm1176         MEMORY 512 CONSOLE ttyAMA0  PACKAGE linux-image-rpi
                         DTB bcm2835-rpi-zero.dtb APPEND initcall_blacklist=bcm2835_power_driver_init)
launcher_kernel(ppc64el  DEBARCH ppc64el  QEMU ppc64=qemu-system-ppc                      MACHINE pseries         CPU power8          MEMORY 256 CONSOLE hvc0     PACKAGE linux-image-powerpc64le)
launcher_kernel(ppc64el  DEBARCH ppc64el  QEMU ppc64=qemu-system-ppc                      MACHINE pseries         CPU power8          MEMORY 256 CONSOLE hvc0     PACKAGE linux-image-powerpc64le-64k|linux-image-6.12-powerpc64le-64k)
launcher_kernel(s390x    DEBARCH s390x    QEMU s390x=qemu-system-s390x|qemu-system-misc   MACHINE s390-ccw-virtio                     MEMORY 256 CONSOLE ttysclp0 PACKAGE linux-image-s390x)
launcher_kernel(mips64el DEBARCH mips64el QEMU mips64el=qemu-system-mips                  MACHINE malta           CPU 5KEc            MEMORY 128 CONSOLE ttyS0    PACKAGE linux-image-5kc-malta)
launcher_kernel(mips64el DEBARCH mips64el QEMU mips64el=qemu-system-mips                  MACHINE loongson3-virt  CPU Loongson-3A1000 MEMORY 512 CONSOLE ttyS0    PACKAGE linux-image-loongson-3)
launcher_kernel(mipsel   DEBARCH mipsel   QEMU mipsel=qemu-system-mips                    MACHINE malta           CPU 24Kf            MEMORY 128 CONSOLE ttyS0    PACKAGE linux-image-4kc-malta)
launcher_kernel(riscv64  DEBARCH riscv64  QEMU riscv64=qemu-system-riscv|qemu-system-misc MACHINE virt            CPU rv64            MEMORY 256 CONSOLE ttyS0    PACKAGE linux-image-riscv64)

# What is derived from the rows, and asked of the machine, lives in modules of its own.
foreach(module debian emulation scripts settings)
  include("${CMAKE_CURRENT_LIST_DIR}/${module}.cmake")
endforeach()
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  include("${CMAKE_CURRENT_LIST_DIR}/query.cmake")
endif()
