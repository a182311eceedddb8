// SPDX-License-Identifier: MIT
// The floor of the launcher's job, for the benchmark only and never shipped: its three system
// calls with no C library at all. readlink /proc/self/exe into a 4096-byte buffer on the stack,
// cut it to its directory, chdir there, execve /bin/sh with "sh", "./launch.sh" and the
// environment it was given; exit status 1 if any of them fails. Built with WRITE_ONE_PAGE, it
// also writes one byte of static data first, as any C library's start-up must: that costs a
// page fault, the least a launcher written against a C library can add to the floor.
        .section .note.GNU-stack, "", @progbits
        .text
        .globl _start
_start:
#ifdef WRITE_ONE_PAGE
        movb    $1, written(%rip)       // the least a C library's start-up does: write its data
#endif
        mov     (%rsp), %rax            // argc; the environment follows argv and its null
        lea     16(%rsp, %rax, 8), %rbx
        sub     $4096, %rsp

        mov     $89, %eax               // readlink(path, buffer, 4095)
        lea     exe(%rip), %rdi
        mov     %rsp, %rsi
        mov     $4095, %edx
        syscall
        cmp     $4094, %rax             // unsigned: -1 and a full buffer fail alike
        ja      fail
        movb    $0, (%rsp, %rax)

        mov     %rax, %rcx              // the last slash ends the directory; "/" keeps itself
1:      dec     %rcx
        js      fail
        cmpb    $'/', (%rsp, %rcx)
        jne     1b
        test    %rcx, %rcx
        jnz     2f
        inc     %rcx
2:      movb    $0, (%rsp, %rcx)

        mov     $80, %eax               // chdir(buffer)
        mov     %rsp, %rdi
        syscall
        test    %rax, %rax
        jnz     fail

        mov     $59, %eax               // execve("/bin/sh", {"sh", "./launch.sh", 0}, environ)
        lea     shell(%rip), %rdi
        lea     argv(%rip), %rsi
        mov     %rbx, %rdx
        syscall
fail:
        mov     $60, %eax               // exit(1)
        mov     $1, %edi
        syscall

        .section .rodata
exe:    .asciz  "/proc/self/exe"
shell:  .asciz  "/bin/sh"
sh:     .asciz  "sh"
script: .asciz  "./launch.sh"
        .balign 8
argv:   .quad   sh, script, 0
#ifdef WRITE_ONE_PAGE
        .bss
written: .byte  0
#endif
