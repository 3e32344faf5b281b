/* Control flow: recursion, calls through function pointers, a dense switch (a jump table), bit
 * variables, and variables in every 8051 memory space (data, idata, pdata, xdata). The run ends
 * at prog_end. */
#include <stdint.h>

__xdata uint8_t trace[64];
__pdata uint8_t paged[8];
__idata uint8_t upper[16];
__bit flag_a, flag_b;
static uint8_t n;

static void mark(uint8_t v) { trace[n++ & 63] = v; }

static uint16_t fib(uint8_t k) { return k < 2 ? k : fib(k - 1) + fib(k - 2); }

static uint8_t twice(uint8_t v) { return v * 2; }
static uint8_t square(uint8_t v) { return v * v; }
static uint8_t negate(uint8_t v) { return (uint8_t)-v; }
static uint8_t (*const ops[])(uint8_t) = {twice, square, negate};

static uint8_t classify(uint8_t v)
{
    switch (v) {
    case 0: return 10;
    case 1: return 21;
    case 2: return 32;
    case 3: return 43;
    case 4: return 54;
    case 5: return 65;
    case 6: return 76;
    case 7: return 87;
    default: return 99;
    }
}

void main(void)
{
    uint8_t i;
    uint16_t f = fib(9);
    mark((uint8_t)f);
    mark((uint8_t)(f >> 8));
    for (i = 0; i < 9; ++i) mark(ops[i % 3](i + 5));
    for (i = 0; i < 10; ++i) mark(classify(i));
    for (i = 0; i < 8; ++i) paged[i] = i * 17;
    for (i = 0; i < 16; ++i) upper[i] = paged[i & 7] ^ i;
    flag_a = 1;
    for (i = 0; i < 5; ++i) {
        flag_b = flag_a ^ (i & 1);
        flag_a = !flag_b;
        mark(flag_a ? 0xA0 + i : 0xB0 + i);
    }
    for (i = 0; i < 16; ++i) mark(upper[i]);
    __asm
    _prog_end::
        sjmp    _prog_end
    __endasm;
}
