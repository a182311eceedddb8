// SPDX-License-Identifier: MIT
// The i386 floor of the launcher's job, for the benchmark only and never shipped: floor.S's three
// system calls made the way the i386 launcher makes them, with no C library at all, so that the
// i386 launcher is measured against what its own system-call path costs. readlink
// /proc/self/exe into a 4096-byte buffer on the stack, cut it to its directory, chdir there,
// execve /bin/sh with "sh", "./launch.sh" and the environment it was given; exit status 1 if
// any of them fails. Built with WRITE_ONE_PAGE, it also writes one byte of static data first,
// as any C library's start-up must.
//
// The calls go through the kernel's entry in the vDSO, __kernel_vsyscall, whose address the
// auxiliary vector gives as AT_SYSINFO: musl's start-up keeps that address in its thread
// descriptor and makes every call after it, readlink, chdir and execve among them, with
// `call *%gs:16`. It falls back to int $0x80 only where the kernel gives no AT_SYSINFO, and so
// does this floor. The vDSO entry enters the kernel with sysenter (or syscall), not with the
// trap, so a floor built on int $0x80 would time another path than the launcher takes. Only
// the call that sets up %gs itself, set_thread_area, is a trap in musl; that is the C
// library's start-up, which the floor leaves out as floor.S leaves out arch_prctl.
        .section .note.GNU-stack, "", @progbits
        .text
        .globl _start
_start:
#ifdef WRITE_ONE_PAGE
        movb    $1, written             // the least a C library's start-up does: write its data
#endif
        mov     (%esp), %eax            // argc; the environment follows argv and its null
        lea     8(%esp, %eax, 4), %edi

        mov     $trap, %ebp             // the auxiliary vector follows the environment's null
        mov     %edi, %esi
1:      lodsl
        test    %eax, %eax
        jnz     1b
2:      lodsl                           // type, then value; AT_NULL ends it
        test    %eax, %eax
        jz      3f
        cmp     $32, %eax               // AT_SYSINFO: __kernel_vsyscall
        lodsl
        jne     2b
        mov     %eax, %ebp
3:      sub     $4096, %esp             // every call below is `call *%ebp`: it keeps all but %eax

        mov     $85, %eax               // readlink(path, buffer, 4095)
        mov     $exe, %ebx
        mov     %esp, %ecx
        mov     $4095, %edx
        call    *%ebp
        cmp     $4094, %eax             // unsigned: -1 and a full buffer fail alike
        ja      fail
        movb    $0, (%esp, %eax)

        mov     %eax, %ecx              // the last slash ends the directory; "/" keeps itself
1:      dec     %ecx
        js      fail
        cmpb    $'/', (%esp, %ecx)
        jne     1b
        test    %ecx, %ecx
        jnz     2f
        inc     %ecx
2:      movb    $0, (%esp, %ecx)

        mov     $12, %eax               // chdir(buffer)
        mov     %esp, %ebx
        call    *%ebp
        test    %eax, %eax
        jnz     fail

        mov     $11, %eax               // execve("/bin/sh", {"sh", "./launch.sh", 0}, environ)
        mov     $shell, %ebx
        mov     $argv, %ecx
        mov     %edi, %edx
        call    *%ebp
fail:
        mov     $1, %eax                // exit(1)
        mov     $1, %ebx
        call    *%ebp

trap:   int     $0x80                   // the call without a vDSO, as musl makes it then
        ret

        .section .rodata
exe:    .asciz  "/proc/self/exe"
shell:  .asciz  "/bin/sh"
sh:     .asciz  "sh"
script: .asciz  "./launch.sh"
        .balign 4
argv:   .long   sh, script, 0
#ifdef WRITE_ONE_PAGE
        .bss
written: .byte  0
#endif
