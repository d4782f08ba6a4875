; The graphics parts: lo-res colour bars, hi-res colours and lines, the //e's double hi-res
; colour bars, and hi-res graphics mixed with four lines of text. Also the hi-res plotting and
; line drawing they share.

        .include "demo.inc"

HIRES_PAGE      = $20           ; high byte of hi-res page 1
HIRES_END       = $40
HIRES_LINES     = 192
MIXED_LINES     = 160           ; the graphics above the four text rows
LINE_SIZE       = 6             ; a line in a table: x0 (word), y0, x1 (word), y1

        .zeropage
row:            .res 2          ; the hi-res line (or text row) being written
plot_x:         .res 2
plot_y:         .res 1
end_x:          .res 2
end_y:          .res 1
delta_x:        .res 2
delta_y:        .res 1
step_x:         .res 1          ; +1 or -1
step_y:         .res 1
error:          .res 2
count:          .res 2
lines:          .res 2          ; the table of lines being drawn
lines_left:     .res 1

        .code

; ---- Lo-res -------------------------------------------------------------------------------

; The 16 colours as bars two blocks wide, from black to white above and the other way below.
show_lores:
        ldx #0
@row:   lda text_row_low,x
        sta row
        lda text_row_high,x
        sta row+1
        ldy #SCREEN_COLUMNS - 1
@column:
        cpx #SCREEN_ROWS / 2
        bcs @lower
        lda lores_rising,y
        bcc @store              ; always
@lower: lda lores_falling,y
@store: sta (row),y
        dey
        bpl @column
        inx
        cpx #SCREEN_ROWS
        bne @row
        sta TXTCLR
        sta MIXCLR
        sta LOWSCR
        sta LORES
        jmp wait_for_escape

; ---- Hi-res -------------------------------------------------------------------------------

; Five bands of the hi-res colours, and under them a frame with a fan of lines.
show_hires:
        jsr hires_clear
        ldx #0
@band:  jsr fill_band
        inx
        cpx #BAND_COUNT
        bne @band
        lda #<fan_lines
        ldx #>fan_lines
        ldy #FAN_LINE_COUNT
        jsr draw_lines
        sta TXTCLR
        sta MIXCLR
        sta LOWSCR
        sta HIRES
        jmp wait_for_escape

; Curve stitching from both sides over the graphics, and four lines of text beneath.
show_mixed:
        jsr text_screen
        jsr hires_clear
        lda #<stitch_lines
        ldx #>stitch_lines
        ldy #STITCH_LINE_COUNT
        jsr draw_lines
        TEXT_AT 20, 1, "MIXED MODE: HI-RES GRAPHICS ABOVE AND"
        TEXT_AT 21, 1, "FOUR LINES OF TEXT BELOW THEM ($C053)."
        TEXT_AT 23, 1, "ESCAPE: BACK TO THE MENU"
        sta TXTCLR
        sta MIXSET
        sta LOWSCR
        sta HIRES
        jmp wait_for_escape

; Clears hi-res page 1 (of the memory that PAGE2 and 80STORE pick).
hires_clear:
        lda #0
        sta row
        tay
        ldx #HIRES_PAGE
@page:  stx row+1
@byte:  sta (row),y
        iny
        bne @byte
        inx
        cpx #HIRES_END
        bne @page
        rts

; Fills band X of the band table: every line from its top to its bottom, its columns with the
; even-column byte or the odd-column byte.
fill_band:
        ldy band_top,x
@line:  jsr hires_row
        tya
        pha
        ldy band_left,x
@column:
        tya
        lsr a
        lda band_even,x
        bcc @store
        lda band_odd,x
@store: sta (row),y
        iny
        tya
        cmp band_right,x
        bne @column
        pla
        tay
        iny
        tya
        cmp band_bottom,x
        bne @line
        rts

; row = the address of hi-res line Y.
hires_row:
        lda hires_row_low,y
        sta row
        lda hires_row_high,y
        sta row+1
        rts

; Draws Y lines from the table at A (low byte), X (high byte).
draw_lines:
        sta lines
        stx lines+1
        sty lines_left
@next:  ldy #0
@copy:  lda (lines),y
        sta plot_x,y            ; plot_x, plot_y, end_x, end_y follow each other
        iny
        cpy #LINE_SIZE
        bne @copy
        jsr draw_line
        lda lines
        clc
        adc #LINE_SIZE
        sta lines
        bcc @counted
        inc lines+1
@counted:
        dec lines_left
        bne @next
        rts

; A line from (plot_x, plot_y) to (end_x, end_y): every dot along the longer axis, the other
; axis following when the error passes zero.
draw_line:
        sec
        lda end_x
        sbc plot_x
        sta delta_x
        lda end_x+1
        sbc plot_x+1
        sta delta_x+1
        ldx #1
        bcs @x_found
        lda #0                  ; delta_x = -delta_x
        sec
        sbc delta_x
        sta delta_x
        lda #0
        sbc delta_x+1
        sta delta_x+1
        ldx #$FF
@x_found:
        stx step_x
        sec
        lda end_y
        sbc plot_y
        ldx #1
        bcs @y_found
        eor #$FF                ; carry is clear: -A
        adc #1
        ldx #$FF
@y_found:
        sta delta_y
        stx step_y
        jsr plot
        lda delta_x+1
        bne @along_x
        lda delta_x
        cmp delta_y
        bcs @along_x
; Steeper than 45 degrees: one dot per line.
        lda delta_y
        sta count
        lsr a
        sta error
        lda #0
        sta error+1
@y_dot: lda count
        beq @done
        dec count
        jsr move_y
        sec
        lda error
        sbc delta_x
        sta error
        lda error+1
        sbc delta_x+1
        sta error+1
        bpl @y_plot
        clc
        lda error
        adc delta_y
        sta error
        lda error+1
        adc #0
        sta error+1
        jsr move_x
@y_plot:
        jsr plot
        jmp @y_dot
; Flatter: one dot per column.
@along_x:
        lda delta_x
        sta count
        lda delta_x+1
        sta count+1
        lsr a
        sta error+1
        lda delta_x
        ror a
        sta error
@x_dot: lda count
        ora count+1
        beq @done
        lda count
        bne @count_low
        dec count+1
@count_low:
        dec count
        jsr move_x
        sec
        lda error
        sbc delta_y
        sta error
        lda error+1
        sbc #0
        sta error+1
        bpl @x_plot
        clc
        lda error
        adc delta_x
        sta error
        lda error+1
        adc delta_x+1
        sta error+1
        jsr move_y
@x_plot:
        jsr plot
        jmp @x_dot
@done:  rts

move_x: lda step_x
        bmi @left
        inc plot_x
        bne @moved
        inc plot_x+1
@moved: rts
@left:  lda plot_x
        bne @low
        dec plot_x+1
@low:   dec plot_x
        rts

move_y: lda plot_y
        clc
        adc step_y
        sta plot_y
        rts

; Lights the dot (plot_x, plot_y).
plot:   ldy plot_y
        jsr hires_row
        ldx plot_x
        lda plot_x+1
        bne @right
        lda dot_bit_left,x
        ldy dot_byte_left,x
        jmp @light
@right: lda dot_bit_right,x
        ldy dot_byte_right,x
@light: ora (row),y
        sta (row),y
        rts

; ---- Double hi-res ------------------------------------------------------------------------

; The 16 colours as bars of 7 dots (two columns of each memory), rising above, falling below.
show_double_hires:
        sta SET80STORE
        sta HIRES               ; with 80STORE, PAGE2 now also picks auxiliary hi-res memory
        sta HISCR
        jsr hires_clear
        sta LOWSCR
        jsr hires_clear
        ldy #0
@line:  jsr hires_row
        tya
        pha
        ldx #0                  ; the colour's pattern: 4 bytes, X counts them
        cpy #HIRES_LINES / 2
        bcc @rising
        ldx #(DHR_COLOURS - 1) * 4
@rising:
        ldy #DHR_FIRST_COLUMN
@bar:   sta HISCR
        lda dhr_patterns,x      ; auxiliary, even column
        sta (row),y
        lda dhr_patterns+2,x    ; auxiliary, odd column
        iny
        sta (row),y
        dey
        sta LOWSCR
        lda dhr_patterns+1,x    ; main, even column
        sta (row),y
        iny
        lda dhr_patterns+3,x    ; main, odd column
        sta (row),y
        iny
        pla                     ; rising or falling: which way X goes
        pha
        cmp #HIRES_LINES / 2
        txa
        bcs @falling
        adc #4
        bne @moved              ; always
@falling:
        sbc #4
@moved: tax
        cpy #DHR_FIRST_COLUMN + DHR_COLOURS * 2
        bne @bar
        pla
        tay
        iny
        cpy #HIRES_LINES
        bne @line
        sta TXTCLR
        sta MIXCLR
        sta SET80COL
        sta SETDHIRES
        jmp wait_for_escape

; ---- Tables -------------------------------------------------------------------------------

        .rodata

; Lo-res: a byte is two blocks, the low nibble above; colour n fills both with n × $11.
LORES_FIRST_COLUMN = 4
lores_rising:
.repeat SCREEN_COLUMNS, column
  .if column >= LORES_FIRST_COLUMN && column < LORES_FIRST_COLUMN + 32
        .byte ((column - LORES_FIRST_COLUMN) / 2) * $11
  .else
        .byte 0
  .endif
.endrep
lores_falling:
.repeat SCREEN_COLUMNS, column
  .if column >= LORES_FIRST_COLUMN && column < LORES_FIRST_COLUMN + 32
        .byte (15 - (column - LORES_FIRST_COLUMN) / 2) * $11
  .else
        .byte 0
  .endif
.endrep

; Hi-res bands. A dot's colour follows the parity of its place on the screen and bit 7 of its
; byte, so each colour has one byte for even columns and one for odd ones.
BAND_COUNT = 5
;                   violet  green   blue    orange  white
band_even:   .byte  $55,    $2A,    $D5,    $AA,    $7F
band_odd:    .byte  $2A,    $55,    $AA,    $D5,    $7F
band_left:   .byte  2,      9,      16,     23,     30
band_right:  .byte  9,      16,     23,     30,     37
band_top:    .byte  8,      8,      8,      8,      8
band_bottom: .byte  64,     64,     64,     64,     64

.macro LINE x0, y0, x1, y1
        .word x0
        .byte y0
        .word x1
        .byte y1
.endmacro

; A frame under the bands, and lines fanning out from the middle of its bottom edge.
FRAME_TOP = 72
FAN_COUNT = 10
fan_lines:
        LINE 0, FRAME_TOP, 279, FRAME_TOP
        LINE 279, FRAME_TOP, 279, 191
        LINE 279, 191, 0, 191
        LINE 0, 191, 0, FRAME_TOP
.repeat FAN_COUNT, i
        LINE 140, 191, i * 31, FRAME_TOP
.endrep
FAN_LINE_COUNT = 4 + FAN_COUNT

; Curve stitching: from each side, lines from down the edge to along the bottom.
STITCH_COUNT = 10
stitch_lines:
.repeat STITCH_COUNT, i
        LINE 0, i * 16, (i + 1) * 14, MIXED_LINES - 1
        LINE 279, i * 16, 279 - (i + 1) * 14, MIXED_LINES - 1
.endrep
STITCH_LINE_COUNT = STITCH_COUNT * 2

; The address of each hi-res line: lines 8 apart are $80 apart, the 8 lines of a text row $400
; apart, and the three thirds of the screen $28 apart.
hires_row_low:
.repeat HIRES_LINES, line
        .byte <(HIRES_PAGE * $100 + (line .mod 8) * $400 + ((line / 8) .mod 8) * $80 + (line / 64) * $28)
.endrep
hires_row_high:
.repeat HIRES_LINES, line
        .byte >(HIRES_PAGE * $100 + (line .mod 8) * $400 + ((line / 8) .mod 8) * $80 + (line / 64) * $28)
.endrep

; For each dot x (0-279) of a line, its byte (x / 7) and its bit (1 << x mod 7), in two tables
; for x below 256 and from 256 on.
dot_byte_left:
.repeat 256, dot
        .byte dot / 7
.endrep
dot_byte_right:
.repeat 280 - 256, dot
        .byte (dot + 256) / 7
.endrep
dot_bit_left:
.repeat 256, dot
        .byte 1 << (dot .mod 7)
.endrep
dot_bit_right:
.repeat 280 - 256, dot
        .byte 1 << ((dot + 256) .mod 7)
.endrep

; Double hi-res: the 28 dots of a column pair (auxiliary and main byte of the even column, then
; of the odd one, 7 dots each, bit 0 leftmost) make 7 colour dots of 4 dots, whose colour number
; has its leftmost dot in bit 0.
DHR_COLOURS = 16
DHR_FIRST_COLUMN = 4
dhr_patterns:
.repeat DHR_COLOURS, colour
  .repeat 4, byte
        .byte (((colour >> ((byte * 7 + 0) .mod 4)) & 1) << 0) | (((colour >> ((byte * 7 + 1) .mod 4)) & 1) << 1) | (((colour >> ((byte * 7 + 2) .mod 4)) & 1) << 2) | (((colour >> ((byte * 7 + 3) .mod 4)) & 1) << 3) | (((colour >> ((byte * 7 + 4) .mod 4)) & 1) << 4) | (((colour >> ((byte * 7 + 5) .mod 4)) & 1) << 5) | (((colour >> ((byte * 7 + 6) .mod 4)) & 1) << 6)
  .endrep
.endrep
