; The demo program: finds out which machine it runs on, shows the menu and runs the part whose
; key is typed; every part returns to the menu when Escape is typed. Also the text and keyboard
; routines that all parts share.

        .include "demo.inc"

        .exportzp pointer, cursor_row, cursor_column, scratch
        .export slot16, is_2e, columns80, inverse
        .export print_inline, put_ascii, put_code, set_cursor, print_hex, print_decimal
        .export clear_text, clear_aux_text, text_screen, get_key, key_waiting, wait_for_escape
        .export text_row_low, text_row_high, escape_hint

; A row of the parts table (below the menu's code).
PART_KEY        = 0
PART_NEEDS_2E   = 1             ; $80: only on the //e
PART_ROUTINE    = 2
PART_LINE       = 4
PART_SIZE       = 6
PART_COUNT      = 10
FIRST_PART_ROW  = 4

        .zeropage
pointer:        .res 2          ; the string being printed
screen:         .res 2          ; the text row being written
cursor_row:     .res 1
cursor_column:  .res 1
scratch:        .res 16         ; the parts' own, between calls of these routines

        .bss
slot16:         .res 1          ; the disk controller's slot × 16
is_2e:          .res 1          ; $80 when the //e's auxiliary memory and switches are there
columns80:      .res 1          ; $80 while the text routines write 80 columns
inverse:        .res 1          ; $80 while put_ascii writes inverse characters
part:           .res 1          ; the menu line being drawn, × PART_SIZE
menu_key:       .res 1
digits:         .res 3

        .code

; The boot sector enters here with X = the slot × 16.
start:  cld
        stx slot16
        lda MOTOR_OFF,x         ; the boot left it running
        ldx #$FF
        txs
        jsr detect_machine
menu:   jsr text_screen
        jsr draw_menu
@key:   jsr get_key
        sta menu_key
        ldx #0
@find:  lda parts+PART_KEY,x
        cmp menu_key
        beq @found
        txa
        clc
        adc #PART_SIZE
        tax
        cpx #PART_COUNT * PART_SIZE
        bne @find
        beq @key                ; not a menu key
@found: lda parts+PART_NEEDS_2E,x
        and is_2e
        cmp parts+PART_NEEDS_2E,x
        beq @run
        jsr needs_2e_screen
        jmp menu
@run:   lda parts+PART_ROUTINE,x
        sta pointer
        lda parts+PART_ROUTINE+1,x
        sta pointer+1
        jsr @jump
        jmp menu
@jump:  jmp (pointer)

; The //e has auxiliary memory behind the RAMWRT switch, whose state $C014 reports; on the older
; machine the switch does nothing and the status stays clear.
detect_machine:
        lda #0
        sta is_2e
        sta SETRAMWRT           ; writes would go to auxiliary memory now
        lda RDRAMWRT
        sta CLRRAMWRT           ; and to main memory again, before anything is written
        and #$80
        sta is_2e
        rts

; ---- The menu -----------------------------------------------------------------------------


.macro PART key, needs_2e, routine, line
        .byte key | $80, needs_2e
        .addr routine, line
.endmacro

        .rodata
parts:  ;       key   //e only  routine             menu line
        PART    '1',  $00,      show_text40,        line_text40
        PART    '2',  $80,      show_text80,        line_text80
        PART    '3',  $00,      show_lores,         line_lores
        PART    '4',  $00,      show_hires,         line_hires
        PART    '5',  $80,      show_double_hires,  line_double_hires
        PART    '6',  $00,      show_mixed,         line_mixed
        PART    '7',  $00,      show_tune,          line_tune
        PART    '8',  $00,      show_paddles,       line_paddles
        PART    '9',  $00,      show_keyboard,      line_keyboard
        PART    '0',  $00,      show_disk_test,     line_disk_test
parts_end:
.assert parts_end - parts = PART_COUNT * PART_SIZE, error, "a part's row has PART_SIZE bytes"

line_text40:        .byte "40-COLUMN TEXT AND CHARACTER SETS", 0
line_text80:        .byte "80-COLUMN TEXT", 0
line_lores:         .byte "LO-RES COLOUR BARS", 0
line_hires:         .byte "HI-RES COLOURS AND LINES", 0
line_double_hires:  .byte "DOUBLE HI-RES", 0
line_mixed:         .byte "MIXED GRAPHICS AND TEXT", 0
line_tune:          .byte "A SHORT TUNE", 0
line_paddles:       .byte "PADDLES AND BUTTONS", 0
line_keyboard:      .byte "KEYBOARD", 0
line_disk_test:     .byte "DISK TEST (WRITES TRACK 34)", 0
needs_2e_note:      .byte "  (NEEDS A //E)", 0

        .code
draw_menu:
        TEXT_AT 0, 0, {STR_INVERSE, "       VINTRA DEMONSTRATION DISK        "}
        TEXT_AT 2, 1, "EACH KEY SHOWS ONE PART OF THE MACHINE:"
        lda #0
        sta part
@line:  ldx part
        txa                     ; row = FIRST_PART_ROW + part number
        ldy #$FF
@divide:
        iny
        sec
        sbc #PART_SIZE
        bcs @divide
        tya
        clc
        adc #FIRST_PART_ROW
        tay
        ldx #3
        jsr set_cursor
        ldx part
        lda parts+PART_KEY,x
        jsr put_code
        TEXT "  "
        ldx part
        lda parts+PART_LINE,x
        sta pointer
        lda parts+PART_LINE+1,x
        sta pointer+1
        jsr print_string
        ldx part
        lda parts+PART_NEEDS_2E,x
        beq @next
        bit is_2e
        bmi @next
        lda #<needs_2e_note
        sta pointer
        lda #>needs_2e_note
        sta pointer+1
        jsr print_string
@next:  lda part
        clc
        adc #PART_SIZE
        sta part
        cmp #PART_COUNT * PART_SIZE
        bne @line
        TEXT_AT 16, 1, "THE DISK TEST WRITES ONE SECTOR OF"
        TEXT_AT 17, 1, "TRACK 34, WHICH NOTHING ELSE ON THIS"
        TEXT_AT 18, 1, "DISK USES."
        TEXT_AT 21, 1, "PRESS A KEY:"
        TEXT_AT 23, 0, {STR_INVERSE, "   ESCAPE RETURNS HERE FROM EACH PART   "}
        rts

; What a //e-only part (the table's row X) shows on the older machine.
needs_2e_screen:
        stx part
        jsr text_screen
        ldy #8
        ldx #3
        jsr set_cursor
        ldx part
        lda parts+PART_LINE,x
        sta pointer
        lda parts+PART_LINE+1,x
        sta pointer+1
        jsr print_string
        TEXT_AT 10, 3, "THIS PART NEEDS A //E: ITS 80-COLUMN"
        TEXT_AT 11, 3, "DISPLAY AND AUXILIARY MEMORY."
        jsr escape_hint
        jmp wait_for_escape

; ---- The screen ---------------------------------------------------------------------------

; The line at the foot of every text part.
escape_hint:
        TEXT_AT 22, 1, "ESCAPE: BACK TO THE MENU"
        rts

; Back to page 1 of 40-column text with the primary character set, cleared.
text_screen:
        sta TXTSET
        sta MIXCLR
        sta LOWSCR
        sta LORES
        bit is_2e
        bpl @switched
        sta CLR80STORE
        sta CLR80COL
        sta CLRALTCHAR
        sta CLRDHIRES
@switched:
        lda #0
        sta columns80
        sta inverse
        jmp clear_text

; Fills the 24 rows of text page 1 with spaces, leaving the bytes between the rows alone.
clear_text:
        ldx #SCREEN_ROWS - 1
@row:   lda text_row_low,x
        sta screen
        lda text_row_high,x
        sta screen+1
        lda #BLANK
        ldy #SCREEN_COLUMNS - 1
@column:
        sta (screen),y
        dey
        bpl @column
        dex
        bpl @row
        rts

; The same for the auxiliary half of 80-column text (needs 80STORE on).
clear_aux_text:
        sta HISCR
        jsr clear_text
        sta LOWSCR
        rts

; Y = row, X = column (0-79 while columns80 is set).
set_cursor:
        sty cursor_row
        stx cursor_column
        rts

; Prints the zero-terminated string at (pointer) where the cursor is.
print_string:
@next:  ldy #0
        lda (pointer),y
        beq @done
        jsr put_string_byte
        inc pointer
        bne @next
        inc pointer+1
        bne @next               ; always
@done:  rts

; JSR print_inline, then the row (or STR_AT_CURSOR), the column, the text and a zero byte:
; prints the text and returns behind the zero.
print_inline:
        pla
        sta pointer
        pla
        sta pointer+1
        jsr next_inline
        cmp #STR_AT_CURSOR
        beq @column
        sta cursor_row
        jsr next_inline
        sta cursor_column
        jmp @text
@column:
        jsr next_inline         ; unused
        jmp @text
@print: jsr put_string_byte
@text:  jsr next_inline
        bne @print
        lda pointer+1           ; RTS goes on behind the zero byte
        pha
        lda pointer
        pha
        lda #0
        sta inverse
        rts

next_inline:
        inc pointer
        bne @read
        inc pointer+1
@read:  ldy #0
        lda (pointer),y
        rts

put_string_byte:
        cmp #STR_INVERSE
        beq @inverse
        cmp #STR_NORMAL
        beq @normal
        jmp put_ascii
@inverse:
        lda #$80
        sta inverse
        rts
@normal:
        lda #0
        sta inverse
        rts

; Prints the ASCII character A ($20-$7F) at the cursor, normal or inverse as `inverse` says.
put_ascii:
        and #$7F
        bit inverse
        bmi @inverse
        ora #$80
        bne put_code            ; always
@inverse:
        and #$3F                ; inverse upper case and symbols are codes $00-$3F
        ; falls through

; Writes the screen code A at the cursor and moves the cursor right.
put_code:
        pha
        ldy cursor_row
        lda text_row_low,y
        sta screen
        lda text_row_high,y
        sta screen+1
        lda cursor_column
        bit columns80
        bpl @write
        lsr a                   ; even columns are auxiliary memory
        bcs @write
        tay
        pla
        sta HISCR
        sta (screen),y
        sta LOWSCR
        inc cursor_column
        rts
@write: tay
        pla
        sta (screen),y
        inc cursor_column
        rts

; Prints A as two hexadecimal digits.
print_hex:
        pha
        lsr a
        lsr a
        lsr a
        lsr a
        jsr @digit
        pla
        and #$0F
@digit: tay
        lda hex_digits,y
        jmp put_code

; Prints A (0-255) in decimal, right-aligned in three columns.
print_decimal:
        ldx #0
@hundreds:
        cmp #100
        bcc @tens_start
        sbc #100
        inx
        bne @hundreds           ; always
@tens_start:
        stx digits
        ldx #0
@tens:  cmp #10
        bcc @units
        sbc #10
        inx
        bne @tens               ; always
@units: stx digits+1
        sta digits+2
        ldx #0
@leading:                       ; leading zeros become spaces, the last digit stays
        cpx #2
        beq @print
        lda digits,x
        bne @print
        lda #BLANK
        jsr put_code
        inx
        bne @leading            ; always
@print: lda digits,x
        ora #'0' | $80
        jsr put_code            ; keeps X
        inx
        cpx #3
        bne @print
        rts

; ---- The keyboard -------------------------------------------------------------------------

; Waits for a key and returns it in A (bit 7 set).
get_key:
        lda KBD
        bpl get_key
        sta KBDSTRB
        rts

; Carry set and the key in A when one waits (taken), else carry clear.
key_waiting:
        clc
        lda KBD
        bpl @none
        sta KBDSTRB
        sec
@none:  rts

wait_for_escape:
        jsr get_key
        cmp #KEY_ESCAPE
        bne wait_for_escape
        rts

        .rodata
hex_digits:
.repeat 16, i
        .byte .strat("0123456789ABCDEF", i) | $80
.endrep

; The address of each row of text page 1: rows 0-7, 8-15 and 16-23 interleave, 128 bytes apart.
text_row_low:
.repeat SCREEN_ROWS, row
        .byte <($0400 + (row .mod 8) * $80 + (row / 8) * SCREEN_COLUMNS)
.endrep
text_row_high:
.repeat SCREEN_ROWS, row
        .byte >($0400 + (row .mod 8) * $80 + (row / 8) * SCREEN_COLUMNS)
.endrep
