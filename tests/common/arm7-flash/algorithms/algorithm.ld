/* Flash algorithm layout: code from 0, the return trap behind it, then the (uninitialised) data;
 * the device description stands apart and is never copied to the target. */
ENTRY(Init)
SECTIONS
{
    . = 0;
    PrgCode : { *(.text .text.*) *(.rodata .rodata.*) KEEP(*(.brk)) }
    PrgData : { *(.data .data.*) *(.bss .bss.*) *(COMMON) }
    DevDscr : { KEEP(*(DevDscr)) }
    /DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) *(.comment) *(.note*) }
}
