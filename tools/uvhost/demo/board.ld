ENTRY(_start)
SECTIONS
{
  . = 0x40000000;
  .text : { *(.text.start) *(.text*) *(.rodata*) }
  /DISCARD/ : { *(.ARM.attributes) *(.comment) *(.note*) }
}
