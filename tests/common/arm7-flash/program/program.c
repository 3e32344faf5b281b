/* Board test program: sums a table that lies in a later flash sector and leaves the result in RAM,
 * then stops at Done. */
typedef unsigned long u32;

extern const u32 Table[];
extern const u32 TableWords;

volatile u32 *const Result = (volatile u32 *)0x40000100;

int main(void) {
    u32 sum = 0;
    for (u32 i = 0; i < TableWords; ++i) sum += Table[i] ^ i;
    Result[0] = sum;
    Result[1] = 0x600D600D;
    return 0;
}
