; The Disk II boot ROM, one page at $Cn00 (slot 6).
;
; It starts drive 1, moves the head to track 0, reads sector 0 of track 0 into $0800 and, after
; as many sectors as the byte at $0800 asks for, jumps to $0801 with X = slot × 16. The sector
; reader at $Cn5C stays usable by the loaded code: it reads sector ($3D) of the track under the
; head (which must be the one in $41) into the page at ($26), then advances $27 and $3D, and
; goes on with the next sector or jumps to $0801 again. It leaves in $40 the track of the last
; address field it read, which loaders that step the head themselves start from. In zero page
; it touches only $26/$27, $2B and $3C-$41, as loaders expect; its counters live in page 3.
; When no address field comes by within a few revolutions, or the wanted sector does not, it
; stops the motor and opens the monitor.
;
; The ROM loader writes A9 00 EA over $Cn4C-$Cn4E; the code there is that LDA #$00 / NOP.

.include "machine.inc"

.import BootPrepare, NoBootDisk

AddressMark3    = $96           ; third byte of an address field's prologue (D5 AA 96)
DataMark3       = $AD           ; third byte of a data field's prologue (D5 AA AD)
FieldsToPass    = 48            ; address fields in three revolutions
NibbleBudget    = 80            ; × 256 nibbles: a little over three revolutions of 6,384
AuxCount        = 86            ; 6-bit values that carry the data bytes' two low bits
PatchOffset     = $4C           ; where the loader's three bytes go

.segment "BOOT"

Start:
        ; A Disk II controller is told apart by these bytes at $Cn01, $Cn03, $Cn05 and $Cn07.
        cmp     #$20
        cmp     #$00
        cmp     #$03
        cmp     #$3C
        jmp     Boot

; Waits for the prologue D5 AA xx and returns its third byte in A. X = slot × 16. Y counts the
; nibbles; the loop around the first read is laid out so that an emulator may skip to the mark.
FindMark:
        lda     #NibbleBudget
        sta     BootBudget
NextNibble:
        iny
        bne     ReadNibble
        jsr     CountTurn       ; gives up once the budget is spent
        nop                     ; seven bytes here keep the BNE below at $F0, a shape the drive
                                ; may skip ahead for
ReadNibble:
        lda     DiskData,x
        bpl     ReadNibble
        cmp     #$D5
        bne     NextNibble
SecondMark:
        lda     DiskData,x
        bpl     SecondMark
        cmp     #$AA
        bne     NextNibble
ThirdMark:
        lda     DiskData,x
        bpl     ThirdMark
        rts

; Reads one value in the 4-and-4 code of an address field: two disk bytes, the first holding
; the odd bits and the second the even bits, each padded with ones.
ReadPair:
        lda     DiskData,x
        bpl     ReadPair
        sec
        rol     a
        sta     BootScratch
ReadPairLow:
        lda     DiskData,x
        bpl     ReadPairLow
        and     BootScratch
        rts

GiveUp:
        lda     DiskMotorOff,x
        jmp     NoBootDisk

Boot:
        jsr     BootPrepare     ; X = slot × 16, drive 1 on track 0, the decode table in page 3
        .res    Start + PatchOffset - *, $EA
        .assert * = Start + PatchOffset, error, "the loader's patch must fall on LDA #$00 / NOP"
        lda     #$00
        nop
        sta     BootBuffer
        sta     BootSector
        sta     BootTrack
        lda     #>BootCount
        sta     BootBuffer+1
        .res    Start + <BootReader - *, $EA
        .assert * = Start + <BootReader, error, "the sector reader must start at $Cn5C"

; ---- The sector reader ($Cn5C) ------------------------------------------------------------
ReadSector:
        stx     BootSlot
        lda     #FieldsToPass
        sta     BootFields
FindAddress:
        jsr     FindMark
        cmp     #AddressMark3
        bne     Missed
        jsr     ReadPair        ; volume
        jsr     ReadPair
        sta     BootLastTrack
        cmp     BootTrack
        bne     Missed
        jsr     ReadPair
        cmp     BootSector
        bne     Missed
        jsr     FindMark
        cmp     #DataMark3
        bne     Missed

        ; The 86 values of low bits come first, chained by EOR like everything that follows;
        ; they are stored from $0355 down to $0300.
        ldy     #AuxCount
        lda     #0
ReadAux:
        sty     BootScratch
ReadAuxByte:
        ldy     DiskData,x
        bpl     ReadAuxByte
        eor     BootDecode,y
        ldy     BootScratch
        dey
        sta     BootAux,y
        bne     ReadAux

        ; Then the 256 bytes' upper six bits, and the checksum, which leaves the chain at 0.
ReadData:
        sty     BootScratch
ReadDataByte:
        ldy     DiskData,x
        bpl     ReadDataByte
        eor     BootDecode,y
        ldy     BootScratch
        sta     (BootBuffer),y
        iny
        bne     ReadData
ReadChecksum:
        ldy     DiskData,x
        bpl     ReadChecksum
        eor     BootDecode,y
        bne     Missed

        ; Byte k takes two low bits from value k mod 86, the pair selected by k div 86.
        ldy     #0
NextPass:
        ldx     #AuxCount
NextByte:
        dex
        bmi     NextPass
        lda     (BootBuffer),y
        lsr     BootAux,x
        rol     a
        lsr     BootAux,x
        rol     a
        sta     (BootBuffer),y
        iny
        bne     NextByte

        inc     BootBuffer+1
        inc     BootSector
        lda     BootSector
        cmp     BootCount
        ldx     BootSlot
        bcc     ReadSector
        jmp     BootEntry

Missed:
        dec     BootFields
        bne     FindAddress
OutOfBudget:
        jmp     GiveUp

; Counts 256 nibbles more against the budget; gives up when it is spent.
CountTurn:
        dec     BootBudget
        beq     OutOfBudget
        rts

        .res    Start + $FF - *, $EA
        .byte   $00             ; $CnFF: a controller of 16 sectors a track
