/* The XC800 session program of uvhost's 8051 transcripts: results in upper IDATA and in XRAM
 * (placed above the monitor's 16 bytes), four bytes it keeps at XRAM 0xF004 and checks while it
 * loops, a function to break in, two adjacent instructions to break on, and an endless loop. */
#include <stdint.h>

/* A second build with another value makes a different program of the same shape. */
#ifndef RESULT_BASE
#define RESULT_BASE 0x40
#endif

__xdata __at(0xF004) volatile uint8_t kept[4];
__idata __at(0xC0) uint8_t upper[8];
__xdata uint8_t results[8];
volatile uint8_t rounds;
volatile uint8_t damaged;

void checkpoint(void) { rounds = 0; }

void tick(void)
{
    rounds++;
    if (kept[0] != 0x11 || kept[1] != 0x22 || kept[2] != 0x33 || kept[3] != 0x44) damaged = 1;
}

void main(void)
{
    uint8_t i;
    for (i = 0; i < 8; i++) {
        upper[i] = (uint8_t)(i * 3);
        results[i] = (uint8_t)(i + RESULT_BASE);
    }
    kept[0] = 0x11;
    kept[1] = 0x22;
    kept[2] = 0x33;
    kept[3] = 0x44;
    checkpoint();
    __asm
_twin1::
        inc     a
_twin2::
        inc     a
    __endasm;
    for (;;) tick();
}
