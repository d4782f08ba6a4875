; The boot sector: track 0, physical sector 0. The slot's boot ROM loads it at $0800 and enters
; it at $0801 with X = the slot × 16. It reads the program's pages, one physical sector after
; the other from track 0 sector 1 on, through the boot ROM's own sector reader, and starts the
; program at its first byte with X = the slot × 16.
;
; The reader, at $Cn5C of the slot's ROM, reads sector $3D of track $41 into the page at ($26)
; and then either returns or, as the usual boot ROM does, enters this sector at $0801 again;
; both ways end at sector_read below. Of what the boot ROM leaves, this sector counts on no more
; than X, the head on track 0 and that reader: no other byte of zero page.

        .include "demo.inc"

        .import __DATA_RUN__, __DATA_SIZE__
        .export seek, pause

PROGRAM_START   = $6000     ; where demo.cfg puts the program
PROGRAM_END     = __DATA_RUN__ + __DATA_SIZE__      ; DATA is the program's last segment
PROGRAM_PAGES   = (PROGRAM_END - PROGRAM_START + $FF) / $100

READER_PAGE     = $26       ; the page the reader fills: $26 low byte, $27 high byte
READER_SECTOR   = $3D
READER_TRACK    = $41
READER_ENTRY    = $5C       ; the reader's place in the slot's ROM page $Cn00
SLOT_ROM_PAGES  = $C0       ; + the slot: the slot's ROM page
SECTORS_PER_TRACK = 16
STEP_DELAY      = 12        ; × 1,280 cycles: about 15 ms for the head to settle

        .segment "BOOT"

        .byte 1                 ; the boot ROM reads only this sector itself
entry:  lda started
        bne sector_read         ; the reader came back through $0801
        inc started
        stx slot
        txa                     ; the slot × 16 → $Cn5C
        lsr a
        lsr a
        lsr a
        lsr a
        ora #SLOT_ROM_PAGES
        sta reader+1
        lda #READER_ENTRY
        sta reader
load_next:
        lda pages_left
        beq start_program
        lda next_sector
        cmp #SECTORS_PER_TRACK
        bcc same_track
        lda #0
        sta next_sector
        inc next_track
        lda next_track
        asl a
        jsr seek
same_track:
        lda next_sector
        sta READER_SECTOR
        lda next_track
        sta READER_TRACK
        lda #0
        sta READER_PAGE
        lda next_page
        sta READER_PAGE+1
        tsx
        stx saved_stack
        jsr read_sector
sector_read:
        ldx saved_stack         ; a reader that re-enters leaves the call on the stack
        txs
        inc next_sector
        inc next_page
        dec pages_left
        jmp load_next

read_sector:
        ldx slot
        jmp (reader)

start_program:
        ldx slot
        jmp PROGRAM_START

; Moves the head to half-track A, one half-track at a time: the next phase on, a pause, the
; previous phase off. The program calls it too: this page stays where it was loaded.
seek:   sta target
@step:  lda head
        cmp target
        beq @arrived
        sta previous
        bcc @inward
        sbc #1
        bcs @move               ; always
@inward:
        adc #1
@move:  sta head
        jsr phase_index
        lda PHASE_ON,x
        jsr settle
        lda previous
        jsr phase_index
        lda PHASE_OFF,x
        jmp @step
@arrived:
        jsr settle
        lda head
        jsr phase_index
        lda PHASE_OFF,x
        rts

; X = the slot × 16 + 2 × the phase of half-track A.
phase_index:
        and #3
        asl a
        ora slot
        tax
        rts

settle: ldx #STEP_DELAY
; Waits X × 1,280 cycles (the program uses it too).
pause:
@outer: ldy #0
@inner: dey
        bne @inner
        dex
        bne @outer
        rts

started:        .byte 0
slot:           .byte 0
reader:         .addr 0         ; the slot's sector reader
        .assert <reader <> $FF, error, "JMP (reader) needs both bytes in one page"
pages_left:     .byte <PROGRAM_PAGES
next_page:      .byte >PROGRAM_START
next_sector:    .byte 1
next_track:     .byte 0
saved_stack:    .byte 0
target:         .byte 0
previous:       .byte 0
head:           .byte 0         ; the half-track under the head
