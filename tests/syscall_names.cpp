// SPDX-License-Identifier: MIT
// The suite's own call numbers, from its <sys/syscall.h>, and the audit architecture of any ELF
// machine, so that no architecture is written down here.
#include "syscall_names.h"

#include <elf.h>
#include <link.h>
#include <linux/audit.h>
#include <sys/syscall.h>

// The suite's own ELF header, as the linker maps it.
extern const ElfW(Ehdr) __ehdr_start __attribute__((visibility("hidden")));

namespace support
{
namespace
{

const SyscallName own_names[] = {
#include "syscall_names.inc"
};

} // namespace

// i386's numbers, where the suite runs i386 processes too (syscall_names_i386.cpp).
std::span<const SyscallName> i386_syscall_names();

uint32_t audit_arch(const ElfKind &kind)
{
    return static_cast<uint32_t>(kind.machine) | (kind.bits == 64 ? __AUDIT_ARCH_64BIT : 0U) |
           (kind.big_endian ? 0U : __AUDIT_ARCH_LE);
}

uint32_t audit_arch_under_test()
{
    return audit_arch(elf_kind(under_test().elf));
}

uint32_t own_audit_arch()
{
    ElfKind own;
    own.bits = __ehdr_start.e_ident[EI_CLASS] == ELFCLASS64 ? 64 : 32;
    own.big_endian = __ehdr_start.e_ident[EI_DATA] == ELFDATA2MSB;
    own.machine = __ehdr_start.e_machine;
    return audit_arch(own);
}

std::span<const SyscallName> syscall_names(uint32_t audit_arch)
{
    if (audit_arch == own_audit_arch())
        return own_names;
    if (audit_arch == AUDIT_ARCH_I386)
        return i386_syscall_names();
    return {};
}

std::string syscall_name(uint32_t audit_arch, uint64_t number)
{
    for (const SyscallName &call : syscall_names(audit_arch))
        if (call.number == number)
            return call.name;
    return std::to_string(number); // by number: not one the launcher should make
}

unsigned pointer_size(uint32_t audit_arch)
{
    return (audit_arch & __AUDIT_ARCH_64BIT) != 0 ? 8 : 4;
}

} // namespace support
