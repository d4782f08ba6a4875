; The Disk II boot ROM for disks of 13 sectors a track, one page for slot 6 ($C600).
;
; It starts drive 1, moves the head to track 0 and waits for the address field of sector 0
; (D5 AA B5, then volume, track and sector in the 4-and-4 code). The data field behind it
; (D5 AA AD) holds 410 five-bit values, each disk byte the previous value XOR the next, and a
; checksum: first the 154 values of the bytes' low three bits, the last one first, then the 256
; values of their top five bits. It decodes the 256 bytes into $0300-$03FF and jumps to $0301 with
; X = the slot × 16. A field that fails its checksum is waited for again; on
; a disk without such fields (one of 16 sectors a track) it keeps looking while the disk spins.
; Its tables use $0800-$0AFF; in zero page it touches $3C, $3E and $3F.
;
; The ROM loader writes A9 00 EA over $Cn4C-$Cn4E; the code there is that LDA #$00 / NOP.
;
; How the values make up the bytes: bytes 0-254 form 51 groups of five; group g (0-50) has its
; values at index i = 50 - g of each 51-value part. Byte k of the group has its top five bits at
; Primary + 51k + i; for bytes 0-2 the value at Secondary + 51k + i holds the low three bits in
; its bits 2-4, and in its bits 1 and 0 bit 2 - k of bytes 3 and 4. Byte 255 has its top bits
; at Primary + 255 and its low bits at Secondary + 153.

Scratch         = $3C
Low3            = $3E           ; byte 3's low bits, gathered one at a time
Low4            = $3F           ; byte 4's

Decode          = $0800         ; + disk byte: its 5-bit value ($08AB-$08FF)
Secondary       = $0900         ; 154 values: the low bits
Primary         = $0A00         ; 256 values: the top bits
BootPage        = $0300
BootEntry       = $0301

MonitorWait     = $FCA8         ; the monitor's delay: keeps X and Y
DiskPhase0Off   = $C080
DiskPhase0On    = $C081
DiskMotorOn     = $C089
DiskDrive1      = $C08A
DiskData        = $C08C
DiskReadMode    = $C08E

Slot16          = $60           ; the page is linked for slot 6
HalfTracksOut   = 84            ; more steps than the 80 half-tracks
StepDelay       = $20           ; MonitorWait's argument between a phase's on and off
Groups          = 51
SecondaryCount  = 3 * Groups + 1
PatchOffset     = $4C           ; where the loader's three bytes go
AddressMark3    = $B5
DataMark3       = $AD
ThreeBits       = $07

.segment "BOOT"

Start:
        ; A Disk II controller is told apart by these bytes at $Cn01, $Cn03, $Cn05 and $Cn07.
        cmp     #$20
        cmp     #$00
        cmp     #$03
        cmp     #$3C
        jmp     Prepare

; Waits for the prologue D5 AA xx and returns its third byte in A. X = slot × 16.
FindMark:
        lda     DiskData,x
        bpl     FindMark
CheckFirst:
        cmp     #$D5
        bne     FindMark
SecondMark:
        lda     DiskData,x
        bpl     SecondMark
        cmp     #$AA
        bne     CheckFirst
ThirdMark:
        lda     DiskData,x
        bpl     ThirdMark
        rts

; Reads one value in the 4-and-4 code of an address field: two disk bytes, the first holding
; the odd bits and the second the even bits, each padded with ones. The carry comes in set: from
; the CMP that matched the mark, or from the ROL of the pair before, whose first byte has its
; top bit set.
ReadPair:
        lda     DiskData,x
        bpl     ReadPair
        rol     a
        sta     Scratch
ReadPairLow:
        lda     DiskData,x
        bpl     ReadPairLow
        and     Scratch
        rts

FindAddress:
        jsr     FindMark
        cmp     #AddressMark3
        bne     FindAddress
        jsr     ReadPair        ; volume
        jsr     ReadPair        ; track
        jsr     ReadPair
        bne     FindAddress     ; not sector 0
        jsr     FindMark
        cmp     #DataMark3
        bne     FindAddress
        .assert * = Start + PatchOffset, error, "the loader's patch must fall on LDA #$00 / NOP"
        lda     #$00
        nop

        ; 26 cycles a disk byte: the bytes come every 32.
        ldy     #SecondaryCount
ReadSecondary:
        dey
        sty     Scratch
WaitSecondary:
        ldy     DiskData,x
        bpl     WaitSecondary
        eor     Decode,y
        ldy     Scratch
        sta     Secondary,y
        bne     ReadSecondary
ReadPrimary:
        sty     Scratch
WaitPrimary:
        ldy     DiskData,x
        bpl     WaitPrimary
        eor     Decode,y
        ldy     Scratch
        sta     Primary,y
        iny
        bne     ReadPrimary
WaitChecksum:
        ldy     DiskData,x
        bpl     WaitChecksum
        eor     Decode,y
        bne     FindAddress

        ; Byte 255 first. Each byte moves X 51 values on, and five of them 255, one back: so
        ; X runs from group to group by itself, from 50 for group 0 on.
        ldx     #255
        ldy     #255
        lda     Secondary + SecondaryCount - 1
        jsr     PutByte
UpperByte:
        lda     Secondary,x
        lsr     a
        rol     Low4
        lsr     a
        rol     Low3
        jsr     PutByte
        cpx     #3 * Groups     ; past the group's three bytes with their low bits whole
        bcc     UpperByte
        lda     Low3
        jsr     PutByte
        lda     Low4
        jsr     PutByte
        cpy     #255
        bne     UpperByte
        ldx     #Slot16
        jmp     BootEntry

; Stores at BootPage + Y the byte of top bits Primary + X and low bits A (bits 0-2); then Y is
; the next byte and X the index of its top bits, 51 values on. The top bits are five: the
; third shift leaves the carry clear for the sum.
PutByte:
        and     #ThreeBits
        sta     Scratch
        lda     Primary,x
        asl     a
        asl     a
        asl     a
        ora     Scratch
        sta     BootPage,y
        iny
        txa
        adc     #Groups
        tax
        rts

Prepare:
        ; Decode + b = the value of disk byte b: its place among the bytes with the top bit set
        ; and no two zero bits side by side, bar the marks' $AA and $D5, in ascending order. $AA
        ; is the first such byte: counting from -1 leaves it out.
        ldy     #$FF
        ldx     #$80
NextCandidate:
        cpx     #$D5
        beq     NotCode
        txa
        eor     #$FF
        sta     Scratch
        lsr     a
        and     Scratch         ; a bit for every two zero bits side by side
        bne     NotCode
        tya
        sta     Decode,x
        iny
NotCode:
        inx
        bne     NextCandidate

        lda     DiskReadMode + Slot16
        lda     DiskDrive1 + Slot16
        lda     DiskMotorOn + Slot16

        ; The phases on one after the other downwards pull the head out a half-track a step; at
        ; track 0 it goes no further. The last step leaves X = the slot × 16.
        ldy     #HalfTracksOut
StepOut:
        tya
        and     #3
        asl     a
        ora     #Slot16
        tax
        lda     DiskPhase0On,x
        lda     #StepDelay
        jsr     MonitorWait
        lda     DiskPhase0Off,x
        dey
        bpl     StepOut
        jmp     FindAddress

        .res    Start + $FF - *, $00
        .byte   $FF             ; $CnFF: a controller of 13 sectors a track
        .assert Start = Slot16 * 16 + $C000, error, "the page is linked for the slot it names"
