; The input parts: the paddles and buttons shown live, and the keyboard echoed with the code
; that $C000 delivers for each key.

        .include "demo.inc"

PADDLE_COUNT    = 2
BUTTON_COUNT    = 3
FIRST_PADDLE_ROW = 4            ; two rows each: the number, then a bar
FIRST_BUTTON_ROW = 9
VALUE_COLUMN    = 12
BAR_COLUMN      = 4
BAR_LENGTH      = 32            ; a cell for every 8 positions
PADDLE_SETTLE   = 3             ; × 1,280 cycles for a paddle's timer to run out
FIRST_KEY_ROW   = 6
LAST_KEY_ROW    = 20
KEY_CODE_COLUMN = 25
KEY_DECIMAL_COLUMN = 31

        .zeropage
paddle:         .res 1
position:       .res 1
key:            .res 1
key_row:        .res 1          ; where the next key's line goes
source:         .res 2          ; a row being moved up

        .code

; ---- Paddles and buttons ------------------------------------------------------------------

show_paddles:
        jsr text_screen
        TEXT_AT 0, 0, {STR_INVERSE, "          PADDLES AND BUTTONS           "}
        TEXT_AT 4, 1, "PADDLE 0:"
        TEXT_AT 6, 1, "PADDLE 1:"
        TEXT_AT 9, 1, "BUTTON 0:"
        TEXT_AT 10, 1, "BUTTON 1:"
        TEXT_AT 11, 1, "BUTTON 2:"
        TEXT_AT 14, 1, "TURN THE PADDLES (OR MOVE THE JOYSTICK)"
        TEXT_AT 15, 1, "AND PRESS THEIR BUTTONS."
        jsr escape_hint
@live:  lda #0
        sta paddle
@paddle:
        ldx paddle
        jsr PREAD
        sty position
        ldx #PADDLE_SETTLE      ; the other paddle's timer may still run
        jsr pause
        jsr show_paddle
        inc paddle
        lda paddle
        cmp #PADDLE_COUNT
        bne @paddle
        ldx #0
@button:
        jsr show_button
        inx
        cpx #BUTTON_COUNT
        bne @button
        jsr key_waiting
        bcc @live
        cmp #KEY_ESCAPE
        bne @live
        rts

; Paddle `paddle` at `position`: the number, and a bar of one cell per 8 positions.
show_paddle:
        lda paddle
        asl a
        adc #FIRST_PADDLE_ROW
        tay
        ldx #VALUE_COLUMN
        jsr set_cursor
        lda position
        jsr print_decimal
        inc cursor_row
        ldx #BAR_COLUMN
        stx cursor_column
        lda position
        lsr a
        lsr a
        lsr a
        tax                     ; full cells
        ldy #BAR_LENGTH
@cell:  lda #$20                ; an inverse space
        cpx #0
        bne @full
        lda #'.' | $80
        inx                     ; stays 0 from here on
@full:  dex
        sty scratch
        jsr put_code
        ldy scratch
        dey
        bne @cell
        rts

; Button X (0-2): pressed while bit 7 of its switch is set.
show_button:
        txa
        clc
        adc #FIRST_BUTTON_ROW
        tay
        stx scratch+1
        ldx #VALUE_COLUMN
        jsr set_cursor
        ldx scratch+1
        lda BUTTON0,x
        bmi @pressed
        TEXT "UP     "
        ldx scratch+1
        rts
@pressed:
        TEXT "PRESSED"
        ldx scratch+1
        rts

; ---- The keyboard -------------------------------------------------------------------------

show_keyboard:
        jsr text_screen
        TEXT_AT 0, 0, {STR_INVERSE, "                KEYBOARD                "}
        TEXT_AT 2, 1, "TYPE ANY KEYS: EACH IS SHOWN WITH THE"
        TEXT_AT 3, 1, "CODE THAT $C000 GIVES FOR IT."
        TEXT_AT 5, 1, "KEY"
        TEXT_AT 5, KEY_CODE_COLUMN, "CODE"
        TEXT_AT 5, KEY_DECIMAL_COLUMN, "DECIMAL"
        jsr escape_hint
        lda #FIRST_KEY_ROW
        sta key_row
@key:   jsr get_key
        cmp #KEY_ESCAPE
        beq @done
        sta key
        jsr show_key
        jmp @key
@done:  rts

; One line for `key`: its name, its code in hexadecimal and in decimal.
show_key:
        lda key_row
        cmp #LAST_KEY_ROW + 1
        bcc @room
        jsr scroll_keys
        lda #LAST_KEY_ROW
        sta key_row
@room:  tay
        ldx #1
        jsr set_cursor
        jsr print_key_name
        ldy key_row
        ldx #KEY_CODE_COLUMN
        jsr set_cursor
        lda #'$' | $80
        jsr put_code
        lda key
        jsr print_hex
        ldy key_row
        ldx #KEY_DECIMAL_COLUMN
        jsr set_cursor
        lda key
        jsr print_decimal
        inc key_row
        rts

; A key's name: its own from the table, else CTRL- and a letter for control codes, else the
; character itself.
print_key_name:
        ldx #0
@find:  lda key_names,x
        beq @plain
        cmp key
        beq @named
@skip:  inx                     ; on to the next row of the table
        lda key_names,x
        bne @skip
        inx
        bne @find               ; always
@named: txa
        sec                     ; the name follows its code
        adc #<key_names
        sta pointer
        lda #>key_names
        adc #0
        sta pointer+1
@copy:  ldy #0
        lda (pointer),y
        beq @end
        jsr put_ascii
        inc pointer
        bne @copy
        inc pointer+1
        bne @copy               ; always
@end:   rts
@plain: lda key
        cmp #$A0
        bcs @character
        TEXT "CTRL-"
        lda key
        ora #$40                ; $81 (Ctrl-A) to $C1 (A)
@character:
        jmp put_code

; Moves the rows of keys up by one and clears the last.
scroll_keys:
        ldx #FIRST_KEY_ROW
@row:   lda text_row_low,x
        sta pointer
        lda text_row_high,x
        sta pointer+1
        lda text_row_low+1,x
        sta source
        lda text_row_high+1,x
        sta source+1
        ldy #SCREEN_COLUMNS - 1
@column:
        lda #BLANK
        cpx #LAST_KEY_ROW
        beq @store
        lda (source),y
@store: sta (pointer),y
        dey
        bpl @column
        inx
        cpx #LAST_KEY_ROW + 1
        bne @row
        rts

        .rodata

; The keys whose names say more than their character: code, name, 0; a 0 code ends the table.
key_names:
        .byte KEY_RETURN, "RETURN (CTRL-M)", 0
        .byte $88, "LEFT ARROW (CTRL-H)", 0
        .byte $95, "RIGHT ARROW (CTRL-U)", 0
        .byte $8B, "UP ARROW (CTRL-K)", 0
        .byte $8A, "DOWN ARROW (CTRL-J)", 0
        .byte $89, "TAB (CTRL-I)", 0
        .byte KEY_SPACE, "SPACE", 0
        .byte $FF, "DELETE", 0
        .byte 0
