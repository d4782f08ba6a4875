; The tests' own slot 6 boot ROM: the usual boot protocol and nothing more, for a boot sector
; that must not lean on anything else our firmware happens to leave behind.
;
; The protocol: the boot ROM starts drive 1, brings the head to track 0 and reads sector 0 into
; $0800; its sector reader at $Cn5C reads sector ($3D) of track ($41) into the page at ($26),
; then advances $27 and $3D and reads on while $3D is below the byte at $0800, else enters $0801
; with X = the slot × 16 (kept in $2B). Before it starts, this ROM fills zero page (both banks on
; the //e), the stack page and $0200-$BFFF of both banks, bar page 3, with garbage, so that only
; $26/$27, $2B, $3D and $41 hold what the protocol says. Page 3 keeps the firmware's vectors; the
; reader's tables go there, as in the usual ROM.
;
; The slot page holds only the entry and the reader's entry; the rest lives in $D000-$D1FF, where
; the test puts it into a copy of our system ROM, whose BASIC area is empty.

Buffer          = $26           ; 2 bytes: the page a sector is read into
Slot16          = $2B
Sector          = $3D
Track           = $41
SectorCount     = $0800         ; the boot sector's first byte: how many sectors to load
BootEntry       = $0801
Aux             = $0300         ; 86 values: the data bytes' two low bits
Scratch         = $0356
FoundSlot       = $0357         ; the slot × 16, while zero page is being filled
StepCount       = $0358
Decode          = $02D6         ; + disk byte: its 6-bit value ($036C-$03D5)
Vectors         = $03           ; the page left alone

IoRts           = $FF58         ; a bare RTS in the firmware, to find the slot from the stack
DiskPhase0Off   = $C080
DiskPhase0On    = $C081
DiskMotorOn     = $C089
DiskDrive1      = $C08A
DiskData        = $C08C
DiskReadMode    = $C08E
WriteMainRam    = $C004
WriteAuxRam     = $C005
MainZeroPage    = $C008
AuxZeroPage     = $C009

GarbageStep     = $3B
HalfTracksOut   = 84            ; more steps than the 80 half-tracks
AuxCount        = 86
AddressMark3    = $96
DataMark3       = $AD

; ---- The slot page ----------------------------------------------------------------------

        .segment "SLOT"
Start:  jsr     IoRts
        tsx
        lda     $0100,x         ; the return address's high byte: $Cn
        asl     a
        asl     a
        asl     a
        asl     a
        sta     FoundSlot
        jmp     Prepare
        .res    Start + $5C - *, $00
        .assert * = Start + $5C, error, "the reader's entry is at $Cn5C"
        jmp     ReadSector

; ---- The rest ---------------------------------------------------------------------------

        .segment "HELPER"

; Garbage into zero page and the stack page of the bank in use.
.macro  FillLowPages
        .local  byte
        ldx     #0
byte:   adc     #GarbageStep
        sta     $00,x
        sta     $0100,x
        inx
        bne     byte
.endmacro

Prepare:
        sta     WriteMainRam
        jsr     FillPages
        sta     WriteAuxRam
        jsr     FillPages
        sta     WriteMainRam
        FillLowPages            ; no call is under way: the stack page may go too
        sta     AuxZeroPage
        FillLowPages
        sta     MainZeroPage
        ldx     FoundSlot
        stx     Slot16
        lda     DiskReadMode,x
        lda     DiskDrive1,x
        lda     DiskMotorOn,x
        jsr     SeekTrack0
        jsr     BuildDecode
        lda     #0
        sta     Buffer
        sta     Sector
        sta     Track
        lda     #>SectorCount
        sta     Buffer+1
        ldx     Slot16
        jmp     ReadSector

; Garbage into $0200-$BFFF, bar page 3, of the bank that writes go to.
FillPages:
        ldy     #0
        sty     Buffer
        lda     #2
        sta     Buffer+1
@page:  lda     Buffer+1
        cmp     #Vectors
        beq     @skip
@byte:  adc     #GarbageStep
        sta     (Buffer),y
        iny
        bne     @byte
@skip:  inc     Buffer+1
        lda     Buffer+1
        cmp     #$C0
        bne     @page
        rts

; Steps the head outwards, a half-track at a time, until it cannot go further.
SeekTrack0:
        lda     #HalfTracksOut
        sta     StepCount
@step:  lda     StepCount
        and     #3
        asl     a
        ora     Slot16
        tax
        lda     DiskPhase0On,x
        jsr     Settle
        lda     DiskPhase0Off,x
        dec     StepCount
        bpl     @step
        rts

; About 5 ms. Keeps X.
Settle: ldy     #3
@outer: lda     #0
@inner: sec
        sbc     #1
        bne     @inner
        dey
        bne     @outer
        rts

; Decode + b = the 6-bit value of disk byte b: the disk bytes, in ascending order, are the bytes
; with bit 7 set, at least one pair of neighbouring ones in bits 0-6, at most one pair of
; neighbouring zeros in bits 0-6, and neither of the marks' $AA and $D5.
BuildDecode:
        ldy     #0
        ldx     #$80
@next:  cpx     #$AA
        beq     @skip
        cpx     #$D5
        beq     @skip
        stx     Scratch
        txa
        lsr     a
        and     Scratch
        and     #$3F
        beq     @skip           ; no neighbouring ones
        txa
        eor     #$7F
        and     #$7F            ; the zeros of bits 0-6, as ones
        sta     Scratch
        lsr     a
        and     Scratch
        sta     Scratch         ; a bit for every pair of neighbouring zeros
        beq     @take
        sec
        sbc     #1
        and     Scratch
        bne     @skip           ; more than one pair
@take:  tya
        sta     Decode,x
        iny
@skip:  inx
        bne     @next
        rts

; ---- The sector reader ------------------------------------------------------------------

ReadSector:
        jsr     FindMark
        cmp     #AddressMark3
        bne     ReadSector
        jsr     ReadPair        ; volume
        jsr     ReadPair
        cmp     Track
        bne     ReadSector
        jsr     ReadPair
        cmp     Sector
        bne     ReadSector
        jsr     FindMark
        cmp     #DataMark3
        bne     ReadSector

        ldy     #AuxCount
        lda     #0
@aux:   sty     Scratch
@auxByte:
        ldy     DiskData,x
        bpl     @auxByte
        eor     Decode,y
        ldy     Scratch
        dey
        sta     Aux,y
        bne     @aux
@data:  sty     Scratch
@dataByte:
        ldy     DiskData,x
        bpl     @dataByte
        eor     Decode,y
        ldy     Scratch
        sta     (Buffer),y
        iny
        bne     @data
@checksum:
        ldy     DiskData,x
        bpl     @checksum
        eor     Decode,y
        bne     ReadSector

        ldy     #0
@pass:  ldx     #AuxCount
@merge: dex
        bmi     @pass
        lda     (Buffer),y
        lsr     Aux,x
        rol     a
        lsr     Aux,x
        rol     a
        sta     (Buffer),y
        iny
        bne     @merge

        inc     Buffer+1
        inc     Sector
        lda     Sector
        cmp     SectorCount
        ldx     Slot16
        bcs     @done
        jmp     ReadSector
@done:  jmp     BootEntry

; Waits for D5 AA and returns the byte after them. X = the slot × 16.
FindMark:
@first: lda     DiskData,x
        bpl     @first
@check: cmp     #$D5
        bne     @first
@second:
        lda     DiskData,x
        bpl     @second
        cmp     #$AA
        bne     @check
@third: lda     DiskData,x
        bpl     @third
        rts

; One value of an address field: its odd bits, then its even bits, each padded with ones.
ReadPair:
@odd:   lda     DiskData,x
        bpl     @odd
        sec
        rol     a
        sta     Scratch
@even:  lda     DiskData,x
        bpl     @even
        and     Scratch
        rts
