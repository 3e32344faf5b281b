@ The demo and test program of the simulated ARM7 board, linked at the start of its RAM.
@ Fixed addresses (offsets from 0x40000000) so that scripts can name them:
@   0x00 _start   0x20 first   0x40 second   0x60 to_thumb   0x80 thumb_code (Thumb)
@   0xA0 back_in_arm   0xC0 spin (a branch to itself)
    .syntax unified
    .section .text.start, "ax"
    .arm
    .global _start
_start:
    ldr   sp, =0x4000F000
    mov   r4, #0
    mov   r5, #0
    b     first

    .org 0x20
first:
    add   r4, r4, #1
    mov   r0, r4
    bl    twice
    mov   r5, r0

    .org 0x40
second:
    add   r6, r4, r5
    ldr   r1, =0x40000800
    str   r6, [r1]
    b     to_thumb
    .ltorg

    .org 0x60
to_thumb:
    adr   r0, thumb_code + 1
    bx    r0

    .org 0x80
    .thumb
    .thumb_func
thumb_code:
    movs  r2, #5
    adds  r2, r2, #1
    ldr   r0, =back_in_arm
    bx    r0
    .align 2
    .ltorg

    .org 0xA0
    .arm
back_in_arm:
    mov   r7, #0x55
    b     first

    .org 0xC0
spin:
    b     spin
