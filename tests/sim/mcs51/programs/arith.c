/* Integer and floating-point arithmetic through sdcc's helper routines: 8-, 16- and 32-bit
 * products, quotients, remainders and shifts, signed and unsigned, and a few float operations.
 * Every result goes to out[] in XDATA; the run ends at prog_end. */
#include <stdint.h>

__xdata uint8_t out[160];
static uint8_t at;

static void put8(uint8_t v) { out[at++] = v; }
static void put16(uint16_t v) { put8((uint8_t)v); put8((uint8_t)(v >> 8)); }
static void put32(uint32_t v) { put16((uint16_t)v); put16((uint16_t)(v >> 16)); }

static const int16_t words[] = {0, 1, -1, 7, -300, 12345, -32768, 32767};
static const int32_t longs[] = {1, -5, 100000L, -2147483647L, 65537L, 99991L};

void main(void)
{
    uint8_t i, j;
    float f = 1.5f;
    for (i = 0; i < 8; ++i) {
        int16_t a = words[i], b = words[(i + 3) & 7];
        put16((uint16_t)(a * b));
        if (b != 0) {
            put16((uint16_t)(a / b));
            put16((uint16_t)(a % b));
        }
        put16((uint16_t)a >> (i & 15));
        put16((uint16_t)(a << i));
        put8((uint8_t)((uint8_t)a * (uint8_t)(b + 3)));
    }
    for (j = 0; j < 5; ++j) {
        int32_t x = longs[j], y = longs[j + 1];
        put32((uint32_t)(x * y));
        put32((uint32_t)(x / y));
        put32((uint32_t)((uint32_t)x % (uint32_t)y));
        put32((uint32_t)(x >> j));
    }
    for (i = 0; i < 3; ++i) {
        f = f * 2.75f - (float)i / 3.0f;
        put32((uint32_t)(int32_t)(f * 100.0f));
    }
    __asm
    _prog_end::
        sjmp    _prog_end
    __endasm;
}
