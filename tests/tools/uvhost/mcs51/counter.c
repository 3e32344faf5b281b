/* The LPC950 session program of uvhost's 8051 transcripts: results in DATA and in XDATA (inside
 * the part's 512 bytes at 0x0000), a function to break in, two adjacent instructions to break on
 * and a third after them, and an endless loop that counts its passes. */
#include <stdint.h>

/* A second build with another value makes a different program of the same shape. */
#ifndef RESULT_BASE
#define RESULT_BASE 0x40
#endif

__xdata uint8_t results[8];
volatile uint8_t passes;
uint8_t sum;

void checkpoint(void) { sum += 0x10; }

void pass(void) { passes++; }

void main(void)
{
    uint8_t i;
    sum = 0;
    for (i = 0; i < 8; i++) {
        results[i] = (uint8_t)(i + RESULT_BASE);
        sum += i;
    }
    checkpoint();
    __asm
_twin1::
        inc     a
_twin2::
        inc     a
        nop
_third::
        nop
    __endasm;
    passes = 0;
    for (;;) pass();
}
