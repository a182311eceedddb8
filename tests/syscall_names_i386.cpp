// SPDX-License-Identifier: MIT
// i386's call numbers, which an x86-64 kernel serves to i386 processes. Kept apart from the
// suite's own, whose macros have the same names.
#include "syscall_names.h"

#if defined(__x86_64__)
#include <asm/unistd_32.h>
#endif

namespace support
{

std::span<const SyscallName> i386_syscall_names()
{
#if defined(__x86_64__)
    static const SyscallName names[] = {
#include "syscall_names.inc"
    };
    return names;
#else
    return {};
#endif
}

} // namespace support
