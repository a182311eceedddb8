#!/bin/sh
# SPDX-License-Identifier: MIT
# binfmt_sandbox.sh EMULATOR COMMAND [ARGUMENT...]
#
# Runs COMMAND in a new user and mount namespace with a binfmt_misc of its own, in which the
# kernel hands every aarch64 ELF executable to EMULATOR (qemu-aarch64-static): so the tests start
# the aarch64 launcher exactly as they start a native one. The F flag makes the kernel open the
# emulator now, so that it runs in chroots too. The machine's own binfmt settings are untouched.
set -eu
if [ $# -lt 2 ]; then
    echo "usage: binfmt_sandbox.sh EMULATOR COMMAND [ARGUMENT...]" >&2
    exit 2
fi
if [ ! -x "$1" ]; then
    echo "binfmt_sandbox.sh: no executable emulator at '$1'" >&2
    exit 2
fi
exec unshare --user --map-root-user --mount -- sh -euc '
    emulator=$1
    shift
    mount -t binfmt_misc none /proc/sys/fs/binfmt_misc
    magic="\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00"
    mask="\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff"
    printf "%s" ":aarch64:M::$magic:$mask:$emulator:F" >/proc/sys/fs/binfmt_misc/register
    exec "$@"
' binfmt_sandbox.sh "$@"
