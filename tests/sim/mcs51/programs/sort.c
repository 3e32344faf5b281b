/* Data handling: an XDATA array sorted, searched and summed, a table in code memory read
 * through generic pointers, string and block copies through the library, and a struct copy.
 * The run ends at prog_end. */
#include <stdint.h>
#include <string.h>

/* N is also the span the binary search in find covers with int8_t indices, so N - 1 must stay
   within 127. */
#define N 48
__xdata uint8_t values[N];
__xdata char text[24];
__xdata struct record { uint16_t key; uint8_t tag; int8_t delta; } records[4], copy;
__xdata uint16_t results[8];

static const char greeting[] = "mcs51 core";
static const uint8_t primes[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29};

static uint16_t seed = 0x1D2B;
static uint8_t next(void)
{
    /* The state wraps modulo 2^16 because seed is uint16_t; the caller gets bits 8 to 15 of the
       new state. */
    seed = seed * 25173u + 13849u;
    return (uint8_t)(seed >> 8);
}

/* This is a binary search that is only meaningful once values is sorted ascending; it returns the
   index of a matching element or -1. When v is below every element, hi drops to -1 and the loop
   ends. */
static int8_t find(uint8_t v)
{
    int8_t lo = 0, hi = N - 1;
    while (lo <= hi) {
        int8_t mid = (lo + hi) / 2;
        if (values[mid] == v) return mid;
        if (values[mid] < v) lo = mid + 1; else hi = mid - 1;
    }
    return -1;
}

void main(void)
{
    uint8_t i, j, t;
    uint16_t sum = 0;
    const char *p = greeting;
    for (i = 0; i < N; ++i) values[i] = next();
    /* This is a bubble sort that leaves values ascending. Each pass carries the largest remaining
       value to the end, so the inner bound shrinks by one per pass. */
    for (i = 0; i < N - 1; ++i)
        for (j = 0; j < N - 1 - i; ++j)
            if (values[j] > values[j + 1]) { t = values[j]; values[j] = values[j + 1]; values[j + 1] = t; }
    for (i = 0; i < N; ++i) sum += values[i];
    results[0] = sum;
    /* If values[17] occurs more than once, the index found may be another position holding the
       same value. */
    results[1] = (uint16_t)find(values[17]);
    results[2] = (uint16_t)find(1);
    strcpy(text, greeting);
    /* strcpy left a terminator at text[10], so strlen below still counts only the 10 greeting
       characters; the primes land at indices 12 to 19. */
    memcpy(text + 12, primes, 8);
    results[3] = (uint16_t)strlen(text);
    results[4] = (uint16_t)strcmp(text, "mcs51 cord");
    while (*p) sum = (sum << 1) ^ (uint8_t)*p++;
    results[5] = sum;
    for (i = 0; i < 4; ++i) {
        records[i].key = (uint16_t)primes[i] * 1000u;
        records[i].tag = primes[9 - i];
        records[i].delta = (int8_t)(i * -7);
    }
    /* records[2] has key 5000, tag 19 and delta -14, so results[6] is 5019 and results[7] is
       0xFFF2. */
    copy = records[2];
    results[6] = copy.key + copy.tag;
    results[7] = (uint16_t)copy.delta;
    __asm
    _prog_end::
        sjmp    _prog_end
    __endasm;
}
