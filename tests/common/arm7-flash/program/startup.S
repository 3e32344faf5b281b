@ Vector table and start of the board test program.
        .section .vectors, "ax"
        .arm
        .global _start
_start:
        b       reset
        b       .
        b       .
        b       .
        b       .
        .word   0               @ reserved vector
        b       .
        b       .
reset:
        ldr     sp, =0x40010000
        bl      main
        .global Done
Done:
        b       Done
