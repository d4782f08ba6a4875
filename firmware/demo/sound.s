; A short tune through the speaker: every access to $C030 moves the cone, so a note is the
; speaker clicked once every half period for as long as the note lasts.

        .include "demo.inc"

CPU_HZ          = 1020484       ; the machine's clock
TONE_OVERHEAD   = 26            ; cycles of one half period outside the pitch loop
PITCH_LOOP      = 5             ; cycles of one turn of the pitch loop
NOTE_ROW        = 7
NOTE_COLUMN     = 2
NOTE_WIDTH      = 3
GAP_PAUSE       = 20            ; × 1,280 cycles of silence between two notes

; A row of the tune (the NOTE macro below).
NOTE_NAME       = 0             ; two characters
NOTE_PITCH      = 2             ; turns of the pitch loop per half period
NOTE_HALF_WAVES = 3             ; a word
NOTE_SIZE       = 5

        .zeropage
half_waves:     .res 2          ; the note's half periods still to play
pitch:          .res 1
note:           .res 1          ; the note playing
record:         .res 1          ; its row in the tune, note × NOTE_SIZE

        .code

show_tune:
        jsr text_screen
        TEXT_AT 0, 0, {STR_INVERSE, "              A SHORT TUNE              "}
        TEXT_AT 2, 1, "THE SPEAKER CLICKS ONCE AT EVERY ACCESS"
        TEXT_AT 3, 1, "TO $C030: ONCE EVERY HALF PERIOD MAKES"
        TEXT_AT 4, 1, "A NOTE."
        jsr escape_hint
@again: TEXT_AT 12, 1, "PLAYING...              "
        lda #0
        sta note
        sta record
@note:  jsr show_notes          ; the note playing in inverse
        jsr play_note
        ldx #GAP_PAUSE
        jsr pause
        inc note
        lda record
        clc
        adc #NOTE_SIZE
        sta record
        lda note
        cmp #NOTE_COUNT
        bne @note
        jsr show_notes          ; all normal again
        TEXT_AT 12, 1, "THE TUNE IS OVER.       "
        TEXT_AT 14, 1, "SPACE: PLAY IT AGAIN"
@key:   jsr get_key
        cmp #KEY_SPACE
        beq @again
        cmp #KEY_ESCAPE
        bne @key
        rts

; The tune's notes in a row, the one playing (index `note`) in inverse.
show_notes:
        ldy #NOTE_ROW
        ldx #NOTE_COLUMN
        jsr set_cursor
        ldx #0                  ; the row of the tune
        ldy #0                  ; its number
@name:  lda #0
        cpy note
        bne @normal
        lda #$80
@normal:
        sta inverse
        tya
        pha
        lda tune+NOTE_NAME,x
        jsr put_ascii
        lda tune+NOTE_NAME+1,x
        jsr put_ascii
        lda #0
        sta inverse
        lda #' '
        jsr put_ascii
        pla
        tay
        iny
        txa
        clc
        adc #NOTE_SIZE
        tax
        cpy #NOTE_COUNT
        bne @name
        rts

; Plays the note at `record`: its half periods, each a click and a wait of its pitch.
play_note:
        ldx record
        lda tune+NOTE_PITCH,x
        sta pitch
        lda tune+NOTE_HALF_WAVES,x
        sta half_waves
        lda tune+NOTE_HALF_WAVES+1,x
        sta half_waves+1
@half:  lda SPEAKER             ; 4
        ldy pitch               ; 3
@wait:  dey                     ; 2
        bne @wait               ; 3, 2 at the end
        lda half_waves          ; 3
        bne @low                ; 3, 2 when zero
        dec half_waves+1        ; 5 (1 in 256 half periods)
@low:   dec half_waves          ; 5
        lda half_waves          ; 3
        ora half_waves+1        ; 3
        bne @half               ; 3
        rts

        .rodata

; NOTE "name", frequency in Hz, length in hundredths of a second: one row of the tune, from
; which the pitch loop's count and the number of half periods follow.
.macro NOTE name, frequency, length
        .byte name
        .byte (CPU_HZ / (2 * frequency) - TONE_OVERHEAD) / PITCH_LOOP
        .word 2 * frequency * length / 100
.endmacro

tune:   ;       name  Hz    length
        NOTE    "G4", 392,  15
        NOTE    "C5", 523,  15
        NOTE    "E5", 659,  15
        NOTE    "G5", 784,  30
        NOTE    "E5", 659,  15
        NOTE    "C5", 523,  15
        NOTE    "D5", 587,  15
        NOTE    "F5", 698,  15
        NOTE    "A5", 880,  15
        NOTE    "G5", 784,  30
        NOTE    "E5", 659,  15
        NOTE    "C5", 523,  45
tune_end:
NOTE_COUNT = (tune_end - tune) / NOTE_SIZE
