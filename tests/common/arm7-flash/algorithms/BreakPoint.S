@ The return trap: the debugger writes a branch-to-itself here and points every call's return
@ address at it. The word after it is the algorithm's static base.
        .section .brk, "ax"
        .arm
        .global BreakPoint
        .type BreakPoint, %function
BreakPoint:
        .word 0
        .word 0
        .size BreakPoint, 8
