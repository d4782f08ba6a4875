; The text parts: 40-column text with its normal, inverse and flashing characters (and, on
; the //e, lower case and the alternate set with mouse text), and the //e's 80 columns.

        .include "demo.inc"

        .code

show_text40:
        jsr text_screen
        TEXT_AT 0, 0, {STR_INVERSE, "             40-COLUMN TEXT             "}
        TEXT_AT 2, 1, "NORMAL:"
        lda #$C0                ; upper case
        ldy #3
        jsr code_row32
        lda #$A0                ; symbols and digits
        ldy #4
        jsr code_row32
        TEXT_AT 6, 1, "INVERSE:"
        lda #$00
        ldy #7
        jsr code_row32
        lda #$20
        ldy #8
        jsr code_row32
        bit is_2e
        bmi @sets
        TEXT_AT 10, 1, "FLASHING:"
        lda #$40
        ldy #11
        jsr code_row32
        lda #$60
        ldy #12
        jsr code_row32
        TEXT_AT 15, 1, "LOWER CASE AND MOUSE TEXT NEED A //E."
        jmp escape_to_menu
@sets:  TEXT_AT 10, 1, "LOWER CASE:"
        lda #$E0
        ldy #11
        jsr code_row32
        sta SETALTCHAR          ; codes $40-$7F: mouse text and inverse lower case
        TEXT_AT 13, 1, "MOUSE TEXT (ALTERNATE SET):"
        lda #$40
        ldy #14
        jsr code_row32
        TEXT_AT 16, 1, "INVERSE LOWER CASE (ALTERNATE SET):"
        lda #$60
        ldy #17
        jsr code_row32
        ; falls through

escape_to_menu:
        jsr escape_hint
        jmp wait_for_escape

show_text80:
        jsr text_screen
        sta SET80STORE          ; PAGE2 now picks the auxiliary half of the text page
        sta SET80COL
        lda #$80
        sta columns80
        jsr clear_aux_text
        TEXT_AT 0, 0, {STR_INVERSE, "                                 80-COLUMN TEXT                                 "}
        TEXT_AT 2, 1, "EIGHTY COLUMNS: EVEN ONES COME FROM AUXILIARY MEMORY, THE ODD ONES FROM MAIN."
        TEXT_AT 4, 0, "         1         2         3         4         5         6         7         8"
        TEXT_AT 5, 0, "12345678901234567890123456789012345678901234567890123456789012345678901234567890"
        TEXT_AT 7, 1, "The quick brown fox jumps over the lazy dog. THE QUICK BROWN FOX JUMPS OVER THE"
        TEXT_AT 8, 1, "LAZY DOG. Sphinx of black quartz, judge my vow! 0123456789 ()[]{}<>?/\|@#$%^&*"
        TEXT_AT 10, 1, "NORMAL:"
        lda #$A0
        ldy #11
        jsr code_row64
        lda #$E0                ; lower case
        ldx #1
        ldy #12
        jsr code_run32
        TEXT_AT 14, 1, "INVERSE:"
        lda #$00
        ldy #15
        jsr code_row64
        TEXT_AT 18, 1, "EACH CELL IS HALF AS WIDE AS IN 40 COLUMNS. $C00D TURNS THEM ON, $C00C OFF;"
        TEXT_AT 19, 1, "WITH 80STORE ($C001) ON, PAGE2 ($C055) REACHES THE MEMORY OF THE EVEN COLUMNS."
        jsr escape_hint
        jmp wait_for_escape

; 32 screen codes from A on, at row Y from column 4 (from column X for code_run32).
code_row32:
        ldx #4
code_run32:
        sta scratch
        lda #32
        bne code_run            ; always

; 64 screen codes from A on, at row Y from column 1.
code_row64:
        ldx #1
        sta scratch
        lda #64
code_run:
        sta scratch+1
        jsr set_cursor
@next:  lda scratch
        jsr put_code
        inc scratch
        dec scratch+1
        bne @next
        rts
