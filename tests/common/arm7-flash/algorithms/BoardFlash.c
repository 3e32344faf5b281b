/* Flash algorithm for the board's flash controller: 256 KB at 0, 32 sectors of 8 KB.
 * Built for ARM state and linked at 0; it is run from wherever the debugger places it, so it
 * keeps no state in memory and reaches nothing by absolute address but the controller.
 * Variants for the failure paths are built from this source with one of:
 *   ALGO_NEVER_RETURNS  Init spins for ever
 *   ALGO_INIT_FAILS     Init returns 1
 *   ALGO_BAD_PROGRAM    ProgramPage clears the lowest set bit of the last word of every page
 *   ALGO_SECTOR_SIZE=N  the device description lists sectors of N bytes (default 8 KB)
 */

#ifndef ALGO_SECTOR_SIZE
#define ALGO_SECTOR_SIZE 0x2000
#endif

typedef unsigned long u32;
typedef unsigned short u16;
typedef unsigned char u8;

#define FCMD  (*(volatile u32 *)0xE0100000)
#define FADDR (*(volatile u32 *)0xE0100004)
#define FDATA (*(volatile u32 *)0xE0100008)
#define FSTAT (*(volatile u32 *)0xE010000C)
#define FSTAT_BUSY 1u
#define FSTAT_ERROR 2u
#define CMD_ERASE_SECTOR 1u
#define CMD_PROGRAM_WORD 2u
#define CMD_ERASE_ALL 3u

struct FlashSector {
    u32 szSector;
    u32 AddrSector;
};

struct FlashDevice {
    u16 Vers;
    char DevName[128];
    u16 DevType;
    u32 DevAdr;
    u32 szDev;
    u32 szPage;
    u32 Res;
    u8 valEmpty;
    u32 toProg;
    u32 toErase;
    struct FlashSector sectors[512];
};

__attribute__((section("DevDscr"), used)) const struct FlashDevice FlashDevice = {
    0x0101,
    "Board Flash 256kB",
    1,
    0x00000000,
    0x00040000,
    512,
    0,
    0xFF,
    100,
    500,
    {
        {ALGO_SECTOR_SIZE, 0x000000},
        {0xFFFFFFFF, 0xFFFFFFFF},
    },
};

/* Marks the end of the algorithm's data: the debugger puts its page buffer behind it. */
__attribute__((used)) u32 base_adr;

static int Finish(void) {
    u32 status;
    do {
        status = FSTAT;
    } while (status & FSTAT_BUSY);
    if (status & FSTAT_ERROR) {
        FSTAT = FSTAT_ERROR;
        return 1;
    }
    return 0;
}

int Init(u32 adr, u32 clk, u32 fnc) {
    (void)adr;
    (void)clk;
    (void)fnc;
#if defined(ALGO_NEVER_RETURNS)
    for (;;) {
        __asm__ volatile("");
    }
#elif defined(ALGO_INIT_FAILS)
    return 1;
#else
    FSTAT = FSTAT_ERROR;
    return 0;
#endif
}

int UnInit(u32 fnc) {
    (void)fnc;
    return 0;
}

int EraseChip(void) {
    FCMD = CMD_ERASE_ALL;
    return Finish();
}

int EraseSector(u32 adr) {
    FADDR = adr;
    FCMD = CMD_ERASE_SECTOR;
    return Finish();
}

int ProgramPage(u32 adr, u32 sz, u8 *buf) {
    for (sz = (sz + 3) & ~3u; sz != 0; sz -= 4, adr += 4, buf += 4) {
        u32 word = buf[0] | (u32)buf[1] << 8 | (u32)buf[2] << 16 | (u32)buf[3] << 24;
#if defined(ALGO_BAD_PROGRAM)
        if (sz == 4) word &= word - 1;
#endif
        FADDR = adr;
        FDATA = word;
        FCMD = CMD_PROGRAM_WORD;
        if (Finish()) return 1;
    }
    return 0;
}
