; The disk test: writes physical sector 1 of track 34 of the disk in drive 1 with a pattern of
; all 256 byte values, reads it back and compares. It has its own sector writer and reader, in
; the 16-sector format: address fields in the 4-and-4 code, data fields in the 6-and-2 code.

        .include "demo.inc"

TEST_TRACK      = 34
TEST_SECTOR     = 1
MOTOR_START     = 200           ; × 1,280 cycles, about a quarter of a second to spin up
SEARCH_LIMIT    = 20000         ; nibbles, three turns of the disk, before giving up
PROLOGUE_LIMIT  = 32            ; nibbles between the address field and the data field
SYNC_COUNT      = 7             ; the gap before the data field, the address epilogue's end with it
AUX_VALUES      = 86            ; two low bits of three bytes each
DATA_VALUES     = 256
FIELD_VALUES    = AUX_VALUES + DATA_VALUES
FIELD_NIBBLES   = FIELD_VALUES + 1      ; and the checksum
WRITTEN_NIBBLES = 3 + FIELD_NIBBLES + 3 ; with the prologue and the epilogue
INVALID         = $01           ; a read table entry for bytes that are no 6-and-2 code
RESULT_COLUMN   = 33

        .zeropage
budget:         .res 2          ; nibbles the search may still read
field:          .res 4          ; volume, track, sector, checksum of the address field
previous:       .res 1          ; the chain's last value
output:         .res 2          ; where the next nibble to write goes
low_bits:       .res 1
aux:            .res 1

        .segment "BUFFERS"      ; starts on a page
write_buffer:   .res WRITTEN_NIBBLES    ; on a page of its own: the timed loops cross none
        .res $200 - WRITTEN_NIBBLES
read_buffer:    .res FIELD_NIBBLES
        .res $200 - FIELD_NIBBLES
values:         .res FIELD_VALUES       ; six-bit values in bits 2-7
        .res $200 - FIELD_VALUES
sector_data:    .res DATA_VALUES
read_data:      .res DATA_VALUES
read_table:     .res 256

        .code

show_disk_test:
        jsr text_screen
        TEXT_AT 0, 0, {STR_INVERSE, "               DISK TEST                "}
        TEXT_AT 2, 1, "WRITES PHYSICAL SECTOR 1 OF TRACK 34 OF"
        TEXT_AT 3, 1, "THE DISK IN DRIVE 1, READS IT BACK AND"
        TEXT_AT 4, 1, "COMPARES THE TWO."
        jsr escape_hint
        jsr run_disk_test
        ldx slot16
        lda READ_MODE,x
        lda MOTOR_OFF,x
        jmp wait_for_escape

run_disk_test:
        TEXT_AT 6, 1, "MOVING THE HEAD TO TRACK 34..."
        ldx slot16
        lda DRIVE1,x
        lda MOTOR_ON,x
        ldx #MOTOR_START
        jsr pause
        lda #TEST_TRACK * 2
        jsr seek
        jsr ok
        ldx slot16
        lda DATA_LOAD,x
        lda READ_MODE,x         ; bit 7: the write-protect sense
        bpl @writable
        TEXT_AT 12, 1, "THE DISK IS WRITE-PROTECTED."
        jmp failed
@writable:
        TEXT_AT 7, 1, "WRITING THE SECTOR..."
        jsr make_pattern
        jsr encode_field
        jsr find_address
        bcc @found
        jmp not_found
@found: jsr write_field
        jsr ok
        TEXT_AT 8, 1, "READING IT BACK..."
        jsr find_address
        bcc @again
        jmp not_found
@again: jsr read_field
        bcc @read
        TEXT_AT 12, 1, "THE DATA FIELD DID NOT READ BACK."
        jmp failed
@read:  jsr decode_field
        bcc @decoded
        TEXT_AT 12, 1, "THE DATA FIELD'S CHECKSUM IS WRONG."
        jmp failed
@decoded:
        jsr ok
        TEXT_AT 9, 1, "COMPARING..."
        ldy #0
@compare:
        lda read_data,y
        cmp sector_data,y
        bne @different
        iny
        bne @compare
        jsr ok
        TEXT_AT 12, 1, "DISK TEST PASSED."
        jmp head_home
@different:
        sty scratch
        TEXT_AT 12, 1, "BYTE $"
        lda scratch
        jsr print_hex
        TEXT " READ BACK DIFFERENT."
        ; falls through

failed: TEXT_AT 14, 1, "DISK TEST FAILED."
head_home:
        lda #0
        jmp seek

not_found:
        TEXT_AT 12, 1, "SECTOR 1 OF TRACK 34 WAS NOT FOUND."
        jmp failed

ok:     ldy cursor_row
        ldx #RESULT_COLUMN
        jsr set_cursor
        TEXT " OK"
        rts

; The sector to write: byte i is 255 - i, so that every byte value is there once.
make_pattern:
        ldx #0
@byte:  txa
        eor #$FF
        sta sector_data,x
        inx
        bne @byte
        rts

; ---- Address fields -----------------------------------------------------------------------

; Waits for the address field of TEST_SECTOR on TEST_TRACK and reads it to its epilogue's
; second byte, so that the data field follows. Carry set when none turns up in SEARCH_LIMIT
; nibbles.
find_address:
        ldx slot16
        lda #<SEARCH_LIMIT
        sta budget
        lda #>SEARCH_LIMIT
        sta budget+1
@next:  lda budget
        bne @spend
        lda budget+1
        beq @give_up
        dec budget+1
@spend: dec budget
@read:  lda DATA_SHIFT,x
        bpl @read
@check: cmp #$D5
        bne @next
:       lda DATA_SHIFT,x
        bpl :-
        cmp #$AA
        bne @check
:       lda DATA_SHIFT,x
        bpl :-
        cmp #$96
        bne @check
        ldy #0
@pair:  lda DATA_SHIFT,x        ; 4-and-4: odd bits, then even bits, each with 1s between
        bpl @pair
        sec
        rol a
        sta field,y
:       lda DATA_SHIFT,x
        bpl :-
        and field,y
        sta field,y
        iny
        cpy #4
        bne @pair
:       lda DATA_SHIFT,x        ; the epilogue at once, before its nibbles go by
        bpl :-
        cmp #$DE
        bne @next
:       lda DATA_SHIFT,x
        bpl :-
        cmp #$AA
        bne @next
        lda field
        eor field+1
        eor field+2
        eor field+3
        bne @next
        lda field+1
        cmp #TEST_TRACK
        bne @next
        lda field+2
        cmp #TEST_SECTOR
        bne @next
        clc
        rts
@give_up:
        sec
        rts

; ---- Data fields --------------------------------------------------------------------------

; Writes the prepared field right behind an address field: the sync gap, then every nibble 32
; cycles after the one before, as the drive shifts them out.
write_field:
        ldx slot16
        lda #$FF
        sta DATA_LOAD,x
        sta WRITE_MODE,x        ; write mode, the latch holding $FF
        ora DATA_SHIFT,x        ; the first sync nibble goes out
        ldy #SYNC_COUNT - 1
@sync:  jsr return              ; a sync nibble every 40 cycles: 12
        jsr return              ; 12
        lda #$FF                ; 2
        sta DATA_LOAD,x         ; 5
        ora DATA_SHIFT,x        ; 4
        dey                     ; 2
        bne @sync               ; 3
        jsr return              ; 12: 40 cycles from the last sync nibble's load to the
        nop                     ; 2   prologue's, its ten bits out as the drive shifts them
        pha                     ; 3
        pla                     ; 4
        ldy #0
@first_page:
        lda write_buffer,y      ; 4
        sta DATA_LOAD,x         ; 5
        ora DATA_SHIFT,x        ; 4
        nop                     ; 12
        nop
        nop
        nop
        nop
        nop
        iny                     ; 2
        beq @page_done          ; 2, 3 when done
        jmp @first_page         ; 3
@page_done:
        nop                     ; 2: the same 32 cycles into the second page
@second_page:
        lda write_buffer+$100,y ; 4
        sta DATA_LOAD,x         ; 5
        ora DATA_SHIFT,x        ; 4
        nop                     ; 12
        nop
        nop
        nop
        nop
        nop
        iny                     ; 2
        cpy #WRITTEN_NIBBLES - $100 ; 2
        bne @second_page        ; 3
.assert >@first_page = >@page_done, error, "the first page's loop must not cross a page"
.assert >@second_page = >*, error, "the second page's loop must not cross a page"
        jsr return              ; the last nibble is out before read mode
        jsr return
        lda READ_MODE,x
        lda DATA_SHIFT,x
return: rts

; Reads the data field behind an address field into read_buffer. Carry set when its prologue
; does not follow within PROLOGUE_LIMIT nibbles.
read_field:
        ldx slot16
        ldy #PROLOGUE_LIMIT
@next:  dey
        beq @missing
@read:  lda DATA_SHIFT,x
        bpl @read
@check: cmp #$D5
        bne @next
:       lda DATA_SHIFT,x
        bpl :-
        cmp #$AA
        bne @check
:       lda DATA_SHIFT,x
        bpl :-
        cmp #$AD
        bne @check
        ldy #0
@first_page:
        lda DATA_SHIFT,x
        bpl @first_page
        sta read_buffer,y
        iny
        bne @first_page
@second_page:
        lda DATA_SHIFT,x
        bpl @second_page
        sta read_buffer+$100,y
        iny
        cpy #FIELD_NIBBLES - $100
        bne @second_page
        clc
        rts
@missing:
        sec
        rts

; ---- The 6-and-2 code ---------------------------------------------------------------------

; write_buffer = the data field of sector_data: prologue, the 342 six-bit values chained by
; exclusive or (each nibble is a value XOR the one before), the checksum, epilogue.
encode_field:
        ldx #0                  ; the two low bits of bytes j, j + 86 and j + 172, swapped
@aux:   lda #0
        cpx #DATA_VALUES - 2 * AUX_VALUES
        bcs @two
        lda sector_data+2*AUX_VALUES,x
        jsr swapped_low_bits
@two:   asl a
        asl a
        sta aux
        lda sector_data+AUX_VALUES,x
        jsr swapped_low_bits
        ora aux
        asl a
        asl a
        sta aux
        lda sector_data,x
        jsr swapped_low_bits
        ora aux
        asl a
        asl a
        sta values,x
        inx
        cpx #AUX_VALUES
        bne @aux
        lda #<write_buffer
        sta output
        lda #>write_buffer
        sta output+1
        ldx #0
@prologue:
        lda data_prologue,x
        jsr put_nibble
        inx
        cpx #3
        bne @prologue
        lda #0
        sta previous
        ldx #0
@chain_aux:
        lda values,x
        jsr put_chained
        inx
        cpx #AUX_VALUES
        bne @chain_aux
        ldx #0
@chain_data:
        lda sector_data,x
        jsr put_chained
        inx
        bne @chain_data
        lda previous            ; the checksum: the last value itself
        lsr a
        lsr a
        tay
        lda write_table,y
        jsr put_nibble
        ldx #0
@epilogue:
        lda field_epilogue,x
        jsr put_nibble
        inx
        cpx #3
        bne @epilogue
        rts

; A = the two low bits of A, exchanged.
swapped_low_bits:
        and #3
        tay
        lda swap_table,y
        rts

; Appends the nibble of value A chained to the one before.
put_chained:
        pha
        eor previous
        lsr a
        lsr a
        tay
        lda write_table,y
        jsr put_nibble
        pla
        sta previous
        rts

put_nibble:
        ldy #0
        sta (output),y
        inc output
        bne @done
        inc output+1
@done:  rts

; read_data = the bytes of the field in read_buffer. Carry set when a nibble is no code or
; the checksum does not match.
decode_field:
        jsr build_read_table
        lda #0
        sta previous
        ldx #0                  ; undo the chain: the first page of values
@first_page:
        ldy read_buffer,x
        lda read_table,y
        lsr a                   ; bit 0: no code
        bcs @bad
        asl a
        eor previous
        sta previous
        sta values,x
        inx
        bne @first_page
@second_page:
        ldy read_buffer+$100,x
        lda read_table,y
        lsr a
        bcs @bad
        asl a
        eor previous
        sta previous
        sta values+$100,x
        inx
        cpx #FIELD_VALUES - $100
        bne @second_page
        ldy read_buffer+FIELD_VALUES
        lda read_table,y
        cmp previous
        bne @bad
        ldx #0                  ; bytes j, j + 86 and j + 172 take their low bits from value j
@byte:  lda values,x
        sta aux
        lsr a
        lsr a
        jsr swapped_low_bits
        sta low_bits
        lda values+AUX_VALUES,x
        ora low_bits
        sta read_data,x
        lda aux
        lsr a
        lsr a
        lsr a
        lsr a
        jsr swapped_low_bits
        sta low_bits
        lda values+2*AUX_VALUES,x
        ora low_bits
        sta read_data+AUX_VALUES,x
        cpx #DATA_VALUES - 2 * AUX_VALUES
        bcs @next
        lda aux
        lsr a
        lsr a
        lsr a
        lsr a
        lsr a
        lsr a
        jsr swapped_low_bits
        sta low_bits
        lda values+3*AUX_VALUES,x
        ora low_bits
        sta read_data+2*AUX_VALUES,x
@next:  inx
        cpx #AUX_VALUES
        bne @byte
        clc
        rts
@bad:   sec
        rts

; read_table: each code's six-bit value in bits 2-7, INVALID for every other byte.
build_read_table:
        ldx #0
        lda #INVALID
@clear: sta read_table,x
        inx
        bne @clear
        ldy #0
@code:  ldx write_table,y
        tya
        asl a
        asl a
        sta read_table,x
        iny
        cpy #64
        bne @code
        rts

        .rodata

data_prologue:  .byte $D5, $AA, $AD
field_epilogue: .byte $DE, $AA, $EB
swap_table:     .byte 0, 2, 1, 3

; The disk bytes of the six-bit values 0-63.
write_table:
        .byte $96, $97, $9A, $9B, $9D, $9E, $9F, $A6, $A7, $AB, $AC, $AD, $AE, $AF, $B2, $B3
        .byte $B4, $B5, $B6, $B7, $B9, $BA, $BB, $BC, $BD, $BE, $BF, $CB, $CD, $CE, $CF, $D3
        .byte $D6, $D7, $D9, $DA, $DB, $DC, $DD, $DE, $DF, $E5, $E6, $E7, $E9, $EA, $EB, $EC
        .byte $ED, $EE, $EF, $F2, $F3, $F4, $F5, $F6, $F7, $F9, $FA, $FB, $FC, $FD, $FE, $FF
