/* A table placed in the second flash sector, apart from the code: the download has a gap. */
typedef unsigned long u32;

#define ROW(n) (n) * 0x01010101u, (n) * 0x9E3779B9u, ~((n) * 0x01000193u), (n) << 7
#define ROWS8(n) ROW(n), ROW(n + 1), ROW(n + 2), ROW(n + 3), ROW(n + 4), ROW(n + 5), ROW(n + 6), ROW(n + 7)
#define ROWS64(n) ROWS8(n), ROWS8(n + 8), ROWS8(n + 16), ROWS8(n + 24), ROWS8(n + 32), ROWS8(n + 40), ROWS8(n + 48), ROWS8(n + 56)

__attribute__((section(".table"))) const u32 Table[] = {ROWS64(1), ROWS64(65), ROWS8(129), 0x12345678, 0x9ABC};
__attribute__((section(".table"))) const u32 TableWords = sizeof Table / sizeof Table[0];
