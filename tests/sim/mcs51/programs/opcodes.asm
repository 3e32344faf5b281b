; Executes every defined MCS-51 opcode (all but 0xA5) and stops at prog_end.
; After each step ACC and PSW are appended to a log in XRAM from 0x0100 (log), so a flag that
; differs anywhere shows in the memory compared at the end. The program clears the internal RAM
; and XRAM 0x0000-0x07FF first: everything compared starts known.
; Two things s51 does otherwise than the chip are left out here (the core's own tests have them):
; a write to PSW that sets P against ACC's parity, and a register bank chosen by SETB or CLR of
; RS0/RS1 (s51 switches banks only on writes of the whole byte).

; The XRAM the program uses (cleared first, compared at the end).
        .area   XSEG (XDATA)
xram:   .ds     0x0800

        .area   CODE (ABS,CODE)

logl    = 0x30                  ; next log byte in XRAM (low, high)
logh    = 0x31
v0      = 0x40                  ; scratch bytes
v1      = 0x41
v2      = 0x42
v3      = 0x43
v4      = 0x44
cnt     = 0x45
pages   = 0x46                  ; one bit per ACALL page form reached
jumps   = 0x47                  ; one bit per AJMP page form reached
ram_bit = 0x03                  ; bit 3 of internal RAM 0x20


        .org    0
start:  ljmp    main

        .org    0x0040
main:   mov     sp,#0xBF
        clr     a
        mov     r0,#0xFF
clr_i:  mov     @r0,a
        djnz    r0,clr_i
        mov     dptr,#0
clr_x:  clr     a
        movx    @dptr,a
        inc     dptr
        mov     a,dph
        cjne    a,#0x08,clr_x
        mov     logl,#0x00
        mov     logh,#0x01

; --- moves: every addressing form, in register bank 1
        mov     psw,#0x08
        mov     a,#0x5A                 ; 74
        mov     v0,#0x11                ; 75
        mov     r0,#v1                  ; 78
        mov     r1,#v2                  ; 79
        mov     @r0,#0x22               ; 76
        mov     @r1,#0x33               ; 77
        mov     r2,#0x44                ; 7A
        mov     r3,#0x55                ; 7B
        mov     r4,#0x66                ; 7C
        mov     r5,#0x77                ; 7D
        mov     r6,#0x88                ; 7E
        mov     r7,#0x99                ; 7F
        lcall   log
        mov     v3,v0                   ; 85
        mov     v4,@r0                  ; 86
        mov     0x50,@r1                ; 87
        mov     0x51,r0                 ; 88
        mov     0x52,r1                 ; 89
        mov     0x53,r2                 ; 8A
        mov     0x54,r3                 ; 8B
        mov     0x55,r4                 ; 8C
        mov     0x56,r5                 ; 8D
        mov     0x57,r6                 ; 8E
        mov     0x58,r7                 ; 8F
        mov     @r0,0x58                ; A6
        mov     @r1,0x57                ; A7
        mov     r0,0x56                 ; A8
        mov     r1,0x55                 ; A9
        mov     r2,0x54                 ; AA
        mov     r3,0x53                 ; AB
        mov     r4,0x52                 ; AC
        mov     r5,0x51                 ; AD
        mov     r6,0x50                 ; AE
        mov     r7,v4                   ; AF
        mov     a,v3                    ; E5
        lcall   log
        mov     r0,#v1
        mov     r1,#v2
        mov     a,@r0                   ; E6
        lcall   log
        mov     a,@r1                   ; E7
        lcall   log
        mov     a,r0                    ; E8
        mov     a,r1                    ; E9
        mov     a,r2                    ; EA
        lcall   log
        mov     a,r3                    ; EB
        mov     a,r4                    ; EC
        mov     a,r5                    ; ED
        lcall   log
        mov     a,r6                    ; EE
        mov     a,r7                    ; EF
        lcall   log
        mov     a,#0xC3
        mov     0x59,a                  ; F5
        mov     r0,#0x5A
        mov     r1,#0x5B
        mov     @r0,a                   ; F6
        cpl     a
        mov     @r1,a                   ; F7
        mov     r0,a                    ; F8
        mov     r1,a                    ; F9
        mov     r2,a                    ; FA
        mov     r3,a                    ; FB
        mov     r4,a                    ; FC
        mov     r5,a                    ; FD
        mov     r6,a                    ; FE
        mov     r7,a                    ; FF
        mov     dptr,#0x1234            ; 90
        nop                             ; 00
        mov     psw,#0x00

; --- a write to ACC through its address sets P
        mov     acc,#0x07
        lcall   log
        mov     a,#0x00
        mov     psw,#0xFE
        mov     v0,psw
        mov     psw,#0x00
        mov     a,v0
        lcall   log

; --- ADD, ADDC, SUBB, DA A, MUL, DIV, CJNE, RLC and RRC over a table of (psw, operand, a)
        mov     dptr,#arith_table
arith:  clr     a
        movc    a,@a+dptr               ; 93
        cjne    a,#0xFF,arith_one       ; B4
        sjmp    arith_done
arith_one:
        mov     r4,a                    ; psw
        inc     dptr                    ; A3
        clr     a
        movc    a,@a+dptr
        mov     r2,a                    ; operand
        inc     dptr
        clr     a
        movc    a,@a+dptr
        mov     r5,a                    ; a
        inc     dptr
        mov     psw,r4
        mov     a,r5
        add     a,r2                    ; 2A
        lcall   log
        mov     psw,r4
        mov     a,r5
        addc    a,r2                    ; 3A
        lcall   log
        mov     psw,r4
        mov     a,r5
        subb    a,r2                    ; 9A
        lcall   log
        mov     psw,r4
        mov     a,r5
        add     a,r2
        da      a                       ; D4
        lcall   log
        mov     psw,r4
        mov     a,r5
        da      a
        lcall   log
        mov     psw,r4
        mov     a,r5
        mov     b,r2
        mul     ab                      ; A4
        lcall   log
        mov     a,b
        lcall   log
        mov     psw,r4
        mov     a,r5
        mov     b,r2
        div     ab                      ; 84
        lcall   log
        mov     a,b
        lcall   log
        mov     psw,r4
        mov     a,r5
        cjne    a,0x02,arith_ne         ; B5 (R2 of bank 0 by its address)
        mov     a,#0xEE
arith_ne:
        lcall   log
        mov     psw,r4
        mov     a,r5
        rlc     a                       ; 33
        lcall   log
        mov     psw,r4
        mov     a,r5
        rrc     a                       ; 13
        lcall   log
        ljmp    arith
arith_done:

; --- the other forms of ADD, ADDC and SUBB
        mov     v0,#0x81
        mov     r0,#v0
        mov     r1,#v0
        mov     r3,#0x7F
        mov     psw,#0x00
        mov     a,#0x7F
        add     a,#0x01                 ; 24
        lcall   log
        add     a,v0                    ; 25
        lcall   log
        add     a,@r0                   ; 26
        lcall   log
        add     a,@r1                   ; 27
        lcall   log
        add     a,r0                    ; 28
        add     a,r1                    ; 29
        add     a,r3                    ; 2B
        lcall   log
        mov     r4,#0x10
        mov     r5,#0xF0
        mov     r6,#0x08
        mov     r7,#0x88
        add     a,r4                    ; 2C
        add     a,r5                    ; 2D
        lcall   log
        add     a,r6                    ; 2E
        add     a,r7                    ; 2F
        lcall   log
        setb    c
        addc    a,#0x0F                 ; 34
        lcall   log
        addc    a,v0                    ; 35
        addc    a,@r0                   ; 36
        lcall   log
        addc    a,@r1                   ; 37
        addc    a,r0                    ; 38
        addc    a,r1                    ; 39
        lcall   log
        addc    a,r3                    ; 3B
        addc    a,r4                    ; 3C
        addc    a,r5                    ; 3D
        lcall   log
        addc    a,r6                    ; 3E
        addc    a,r7                    ; 3F
        lcall   log
        setb    c
        subb    a,#0x01                 ; 94
        lcall   log
        subb    a,v0                    ; 95
        lcall   log
        subb    a,@r0                   ; 96
        subb    a,@r1                   ; 97
        lcall   log
        subb    a,r0                    ; 98
        subb    a,r1                    ; 99
        subb    a,r3                    ; 9B
        lcall   log
        subb    a,r4                    ; 9C
        subb    a,r5                    ; 9D
        lcall   log
        subb    a,r6                    ; 9E
        subb    a,r7                    ; 9F
        lcall   log

; --- ORL, ANL, XRL in every form; CLR, CPL, SWAP, RL, RR
        mov     v0,#0x0F
        mov     v1,#0x3C
        mov     r0,#v0
        mov     r1,#v1
        mov     r2,#0x01
        mov     r3,#0x02
        mov     r4,#0x04
        mov     r5,#0x08
        mov     r6,#0x10
        mov     r7,#0x20
        mov     a,#0x40
        orl     v2,a                    ; 42
        orl     v2,#0x81                ; 43
        orl     a,#0x02                 ; 44
        orl     a,v2                    ; 45
        lcall   log
        clr     a                       ; E4
        orl     a,@r0                   ; 46
        orl     a,@r1                   ; 47
        lcall   log
        clr     a
        orl     a,r0                    ; 48
        orl     a,r1                    ; 49
        orl     a,r2                    ; 4A
        orl     a,r3                    ; 4B
        lcall   log
        orl     a,r4                    ; 4C
        orl     a,r5                    ; 4D
        orl     a,r6                    ; 4E
        orl     a,r7                    ; 4F
        lcall   log
        mov     a,#0xF7
        anl     v2,a                    ; 52
        anl     v2,#0xFE                ; 53
        anl     a,#0x7F                 ; 54
        anl     a,v1                    ; 55
        lcall   log
        cpl     a                       ; F4
        anl     a,@r0                   ; 56
        lcall   log
        mov     a,#0xFF
        anl     a,@r1                   ; 57
        lcall   log
        mov     a,#0xFF
        anl     a,r0                    ; 58
        lcall   log
        mov     a,#0xFF
        anl     a,r1                    ; 59
        lcall   log
        mov     a,#0xFF
        anl     a,r2                    ; 5A
        anl     a,r3                    ; 5B
        lcall   log
        mov     a,#0xFF
        anl     a,r4                    ; 5C
        mov     a,#0xFF
        anl     a,r5                    ; 5D
        mov     a,#0xFF
        anl     a,r6                    ; 5E
        mov     a,#0xFF
        anl     a,r7                    ; 5F
        lcall   log
        mov     a,#0x5A
        xrl     v2,a                    ; 62
        xrl     v2,#0xFF                ; 63
        xrl     a,#0x0F                 ; 64
        xrl     a,v2                    ; 65
        lcall   log
        xrl     a,@r0                   ; 66
        xrl     a,@r1                   ; 67
        lcall   log
        xrl     a,r0                    ; 68
        xrl     a,r1                    ; 69
        xrl     a,r2                    ; 6A
        xrl     a,r3                    ; 6B
        lcall   log
        xrl     a,r4                    ; 6C
        xrl     a,r5                    ; 6D
        xrl     a,r6                    ; 6E
        xrl     a,r7                    ; 6F
        lcall   log
        mov     a,#0x81
        rl      a                       ; 23
        lcall   log
        rl      a
        rr      a                       ; 03
        rr      a
        lcall   log
        swap    a                       ; C4
        lcall   log
        mov     psw,#0x00
        mov     a,#0x80
        orl     psw,#0x80
        anl     psw,#0x7F
        xrl     psw,#0xC0
        mov     v0,psw
        mov     psw,#0x00
        mov     a,v0
        lcall   log

; --- INC and DEC in every form, INC DPTR across a byte
        mov     a,#0xFF
        inc     a                       ; 04
        lcall   log
        dec     a                       ; 14
        lcall   log
        mov     v0,#0xFF
        mov     v1,#0x00
        mov     r0,#v0
        mov     r1,#v1
        inc     v0                      ; 05
        inc     @r0                     ; 06
        inc     @r1                     ; 07
        dec     v1                      ; 15
        dec     @r0                     ; 16
        dec     @r1                     ; 17
        mov     r2,#0x7F
        mov     r3,#0x80
        mov     r4,#0x00
        mov     r5,#0xFF
        mov     r6,#0x01
        mov     r7,#0xFE
        inc     r0                      ; 08
        inc     r1                      ; 09
        inc     r2                      ; 0A
        inc     r3                      ; 0B
        inc     r4                      ; 0C
        inc     r5                      ; 0D
        inc     r6                      ; 0E
        inc     r7                      ; 0F
        dec     r0                      ; 18
        dec     r1                      ; 19
        dec     r2                      ; 1A
        dec     r2
        dec     r3                      ; 1B
        dec     r3
        dec     r4                      ; 1C
        dec     r4
        dec     r5                      ; 1D
        dec     r5
        dec     r6                      ; 1E
        dec     r6
        dec     r7                      ; 1F
        dec     r7
        inc     acc
        dec     b
        mov     dptr,#0x12FF
        inc     dptr
        mov     v2,dpl
        mov     v3,dph
        mov     dptr,#0xFFFF
        inc     dptr
        mov     v4,dpl
        mov     cnt,dph
        lcall   log

; --- XCH and XCHD
        mov     a,#0x12
        mov     v0,#0x34
        mov     v1,#0x56
        mov     v2,#0x78
        mov     r0,#v1
        mov     r1,#v2
        xch     a,v0                    ; C5
        xch     a,@r0                   ; C6
        xch     a,@r1                   ; C7
        lcall   log
        mov     r2,#0x9A
        mov     r3,#0xBC
        mov     r4,#0xDE
        mov     r5,#0xF0
        mov     r6,#0x0F
        mov     r7,#0x1E
        xch     a,r0                    ; C8
        xch     a,r1                    ; C9
        xch     a,r2                    ; CA
        xch     a,r3                    ; CB
        xch     a,r4                    ; CC
        xch     a,r5                    ; CD
        xch     a,r6                    ; CE
        xch     a,r7                    ; CF
        lcall   log
        mov     r0,#v0
        mov     r1,#v1
        mov     a,#0xAB
        xchd    a,@r0                   ; D6
        lcall   log
        xchd    a,@r1                   ; D7
        lcall   log

; --- bits: internal RAM, PSW, ACC and B
        mov     0x20,#0x00
        mov     0x2F,#0xFF
        setb    ram_bit                 ; D2
        clr     0x7F                    ; C2
        cpl     0x00                    ; B2
        cpl     0x01
        cpl     0x01
        clr     c                       ; C3
        setb    c                       ; D3
        cpl     c                       ; B3
        lcall   log
        mov     c,ram_bit               ; A2
        lcall   log
        mov     0x06,c                  ; 92
        anl     c,0x07                  ; 82
        lcall   log
        setb    c
        anl     c,/0x07                 ; B0
        lcall   log
        clr     c
        orl     c,0x7F                  ; 72
        lcall   log
        orl     c,/0x7F                 ; A0
        lcall   log
        clr     c
        orl     c,/0x7E
        lcall   log
        mov     a,#0x00
        setb    acc.7                   ; parity follows
        lcall   log
        cpl     acc.0
        lcall   log
        clr     acc.7
        lcall   log
        setb    psw.5                   ; F0
        setb    psw.1
        setb    ov
        setb    ac
        lcall   log
        clr     ov
        cpl     psw.1
        lcall   log
        orl     psw,#0x10               ; bank 2
        mov     r0,#0xAA                ; internal RAM 0x10
        xrl     psw,#0x18               ; bank 1
        mov     r0,#0xBB                ; internal RAM 0x08
        mov     psw,#0x00
        mov     b,#0x00
        setb    b.3
        cpl     b.0
        mov     c,b.3
        mov     b.7,c
        mov     a,b
        lcall   log
        mov     c,psw.0                 ; P as a bit
        lcall   log

; --- conditional jumps, taken and not taken
        mov     cnt,#0
        mov     0x21,#0x81              ; bits 0x08 and 0x0F set
        jb      0x08,jb_yes             ; 20
        inc     cnt
jb_yes: jb      0x09,jb_no
        inc     cnt
jb_no:  jnb     0x09,jnb_yes            ; 30
        inc     cnt
jnb_yes:
        jnb     0x0F,jnb_no
        inc     cnt
jnb_no: jbc     0x0F,jbc_yes            ; 10
        inc     cnt
jbc_yes:
        jbc     0x0F,jbc_no             ; now clear: not taken
        inc     cnt
jbc_no: mov     a,#0x80
        jbc     acc.7,jbc_acc           ; clears ACC.7, parity follows
        inc     cnt
jbc_acc:
        lcall   log
        setb    psw.5
        jbc     psw.5,jbc_psw
        inc     cnt
jbc_psw:
        lcall   log
        setb    c
        jc      jc_yes                  ; 40
        inc     cnt
jc_yes: jnc     jc_no                   ; 50
        inc     cnt
jc_no:  clr     c
        jnc     jnc_yes
        inc     cnt
jnc_yes:
        jc      jnc_no
        inc     cnt
jnc_no: clr     a
        jz      jz_yes                  ; 60
        inc     cnt
jz_yes: jnz     jz_no                   ; 70
        inc     cnt
jz_no:  inc     a
        jnz     jnz_yes
        inc     cnt
jnz_yes:
        jz      jnz_no
        inc     cnt
jnz_no: sjmp    fwd                     ; 80
back:   sjmp    after_back
fwd:    sjmp    back
after_back:
        mov     a,cnt
        lcall   log

; --- CJNE in every form: taken, not taken, the carry of unsigned less-than
        mov     r0,#v0
        mov     r1,#v1
        mov     v0,#0x80
        mov     v1,#0x7F
        mov     a,#0x10
        cjne    a,#0x20,cj1             ; B4, A < data: C set
cj1:    lcall   log
        cjne    a,#0x10,cj2             ; equal: not taken, C clear
        mov     a,#0x11
cj2:    lcall   log
        cjne    a,v0,cj3                ; B5
cj3:    lcall   log
        cjne    @r0,#0x80,cj4           ; B6, equal
        mov     a,#0x22
cj4:    lcall   log
        cjne    @r1,#0x80,cj5           ; B7, less
cj5:    lcall   log
        mov     r0,#0x00
        mov     r1,#0xFF
        mov     r2,#0x02
        mov     r3,#0x03
        mov     r4,#0x04
        mov     r5,#0x05
        mov     r6,#0x06
        mov     r7,#0x07
        cjne    r0,#0x01,cj6            ; B8
cj6:    lcall   log
        cjne    r1,#0x01,cj7            ; B9
cj7:    lcall   log
        cjne    r2,#0x02,cj8            ; BA, equal
        mov     a,#0x33
cj8:    lcall   log
        cjne    r3,#0x04,cj9            ; BB
cj9:    cjne    r4,#0x04,cj10           ; BC, equal
        mov     a,#0x44
cj10:   cjne    r5,#0x00,cj11           ; BD
cj11:   lcall   log
        cjne    r6,#0x07,cj12           ; BE
cj12:   lcall   log
        cjne    r7,#0x06,cj13           ; BF
cj13:   lcall   log
        mov     a,#0x30
back_cj:
        cjne    a,#0x30,back_done       ; not taken, then taken after the jump back
        inc     a
        sjmp    back_cj
back_done:
        lcall   log

; --- DJNZ on a direct byte and on every register
        mov     cnt,#0
        mov     v0,#3
dj_d:   inc     cnt
        djnz    v0,dj_d                 ; D5
        mov     r0,#2
dj0:    inc     cnt
        djnz    r0,dj0                  ; D8
        mov     r1,#2
dj1:    inc     cnt
        djnz    r1,dj1                  ; D9
        mov     r2,#2
dj2:    inc     cnt
        djnz    r2,dj2                  ; DA
        mov     r3,#2
dj3:    inc     cnt
        djnz    r3,dj3                  ; DB
        mov     r4,#2
dj4:    inc     cnt
        djnz    r4,dj4                  ; DC
        mov     r5,#2
dj5:    inc     cnt
        djnz    r5,dj5                  ; DD
        mov     r6,#2
dj6:    inc     cnt
        djnz    r6,dj6                  ; DE
        mov     r7,#1
dj7:    inc     cnt
        djnz    r7,dj7                  ; DF, not taken
        mov     a,cnt
        lcall   log

; --- MOVC @A+PC with the table right behind, MOVC @A+DPTR, JMP @A+DPTR
        mov     a,#4
        inc     a
        movc    a,@a+pc                 ; 83: the byte at (pc after this) + 5
        sjmp    movc_done
        .db     0x00, 0x11, 0x22, 0x6D, 0x44
movc_done:
        lcall   log
        mov     dptr,#jump_table
        mov     a,#4
        jmp     @a+dptr                 ; 73
        sjmp    jump_missed
jump_table:
        sjmp    jump_missed
        sjmp    jump_missed
        mov     a,#0x5C
        sjmp    jump_done
jump_missed:
        mov     a,#0xE1
jump_done:
        lcall   log

; --- MOVX through DPTR and through R0/R1 with P2 as the page
        mov     dptr,#0x0620
        mov     a,#0x9C
        movx    @dptr,a                 ; F0
        clr     a
        movx    a,@dptr                 ; E0
        lcall   log
        mov     p2,#0x06
        mov     r0,#0x20
        mov     r1,#0x21
        movx    a,@r0                   ; E2
        inc     a
        movx    @r1,a                   ; F3
        inc     a
        movx    @r0,a                   ; F2, the same byte as above
        movx    a,@r1                   ; E3
        lcall   log
        mov     p2,#0x00
        mov     r0,#0x10
        mov     a,#0x3E
        movx    @r0,a

; --- PUSH and POP of SFRs and RAM
        mov     psw,#0xC0
        mov     a,#0xA1
        mov     b,#0xB2
        mov     dptr,#0xC3D4
        mov     v0,#0xE5
        push    acc                     ; C0
        push    b
        push    dpl
        push    dph
        push    psw
        push    v0
        mov     psw,#0x00
        pop     acc                     ; D0: the byte of v0
        pop     v1                      ; the PSW pushed
        pop     b                       ; DPH's byte
        pop     dpl                     ; its own byte
        pop     dph                     ; B's byte
        pop     v2                      ; ACC's byte
        lcall   log
        mov     a,b
        lcall   log
        mov     v3,dpl
        mov     v4,dph

; --- LCALL, RET, RETI, AJMP and ACALL in all eight page forms
        mov     cnt,#0
        lcall   sub_ret                 ; 12
        lcall   sub_reti
        mov     a,cnt
        lcall   log
        ljmp    page_tests              ; 02
page_back:
        mov     a,pages
        lcall   log
        mov     a,jumps
        lcall   log
        mov     a,cnt
        lcall   log

; --- the state left at the end
        mov     a,#0x96
        mov     b,#0x69
        mov     dptr,#0xBEEF
        mov     sp,#0xC7
        mov     psw,#0x98               ; CY, bank 3
        mov     r0,#0x3C
        mov     r7,#0xC3
prog_end::
        sjmp    prog_end

; Appends ACC and PSW to the log; changes no register and no flag.
log:    push    acc
        push    psw
        push    dpl
        push    dph
        mov     dpl,logl
        mov     dph,logh
        movx    @dptr,a
        inc     dptr
        mov     a,psw
        movx    @dptr,a
        inc     dptr
        mov     logl,dpl
        mov     logh,dph
        pop     dph
        pop     dpl
        pop     psw
        pop     acc
        ret

sub_ret:
        inc     cnt
        ret                             ; 22
sub_reti:
        inc     cnt
        inc     cnt
        reti                            ; 32

; (psw, operand, a) until 0xFF: carries out of bit 3, 6 and 7, borrows, BCD cases, division by
; zero, products of 0x100 and above
arith_table:
        .db     0x00, 0x00, 0x00
        .db     0x00, 0x01, 0x7F
        .db     0x80, 0x80, 0x80
        .db     0x00, 0x01, 0xFF
        .db     0x80, 0x01, 0x0F
        .db     0x40, 0x4B, 0x3C
        .db     0x00, 0x01, 0x99
        .db     0x80, 0x7F, 0x80
        .db     0x80, 0xFF, 0x01
        .db     0x00, 0x01, 0x00
        .db     0x00, 0x01, 0x80
        .db     0x80, 0xFF, 0x7F
        .db     0x00, 0x01, 0x10
        .db     0xC4, 0x00, 0x9A
        .db     0x40, 0x38, 0x29
        .db     0x80, 0x66, 0xA0
        .db     0x00, 0x00, 0xFA
        .db     0x44, 0x00, 0xF9
        .db     0x00, 0x10, 0xFF
        .db     0x84, 0x07, 0xFE
        .db     0x00, 0x0D, 0xD3
        .db     0x00, 0x02, 0x80
        .db     0xFF

; The page forms: ACALL from one 2 KB page into each of its eight 256-byte blocks, AJMP into
; each of them, and an AJMP in the last two bytes of a page, which lands in the next page.
        .org    0x1000
acall0: orl     pages,#0x01
        ret
aj0:    orl     jumps,#0x01
        ajmp    aj_back0
page_tests:
        acall   acall0                  ; 11
        acall   acall1                  ; 31
        acall   acall2                  ; 51
        acall   acall3                  ; 71
        acall   acall4                  ; 91
        acall   acall5                  ; B1
        acall   acall6                  ; D1
        acall   acall7                  ; F1
        ajmp    aj0                     ; 01
aj_back0:
        ajmp    aj1                     ; 21
aj_back1:
        ajmp    aj2                     ; 41
aj_back2:
        ajmp    aj3                     ; 61
aj_back3:
        ajmp    aj4                     ; 81
aj_back4:
        ajmp    aj5                     ; A1
aj_back5:
        ajmp    aj6                     ; C1
aj_back6:
        ajmp    aj7                     ; E1
aj_back7:
        ljmp    page_edge

        .org    0x1100
acall1: orl     pages,#0x02
        ret
aj1:    orl     jumps,#0x02
        ajmp    aj_back1
        .org    0x1200
acall2: orl     pages,#0x04
        ret
aj2:    orl     jumps,#0x04
        ajmp    aj_back2
        .org    0x1300
acall3: orl     pages,#0x08
        ret
aj3:    orl     jumps,#0x08
        ajmp    aj_back3
        .org    0x1400
acall4: orl     pages,#0x10
        ret
aj4:    orl     jumps,#0x10
        ajmp    aj_back4
        .org    0x1500
acall5: orl     pages,#0x20
        ret
aj5:    orl     jumps,#0x20
        ajmp    aj_back5
        .org    0x1600
acall6: orl     pages,#0x40
        ret
aj6:    orl     jumps,#0x40
        ajmp    aj_back6
        .org    0x1700
acall7: orl     pages,#0x80
        ret
aj7:    orl     jumps,#0x80
        ajmp    aj_back7
page_edge:
        ljmp    0x17FE

; AJMP at 0x17FE: the pc after it is 0x1800, so its eleven bits address the page at 0x1800
; (written as bytes: the linker checks the page of the instruction's own address).
        .org    0x17FE
        .db     0x01, 0x10              ; AJMP 0x1810
        .org    0x1810
        inc     cnt
        ljmp    0x1FFE
; ACALL at 0x1FFE calls into the page at 0x2000.
        .org    0x1FFE
        .db     0x11, 0x20              ; ACALL 0x2020
        ljmp    page_back
        .org    0x2020
        inc     cnt
        inc     cnt
        ret
