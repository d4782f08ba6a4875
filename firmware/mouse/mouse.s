; The mouse card's page ($Cn00-$CnFF), the same bytes in any slot: the routines are called with
; X = $Cn and Y = $n0, find the card's registers at $C080,Y and the slot's screen holes at
; $0478,X once X is n, and use branches only.
;
; $Cn05, $Cn07, $Cn0B and $Cn0C hold the bytes a program looks for to find a mouse ($38, $18,
; $01, $20), $CnFB the mouse's own ($D6); $Cn0D-$Cn10 the offsets of the Pascal entries, which
; the card refuses; $Cn12-$Cn19 the offsets of SETMOUSE, SERVEMOUSE, READMOUSE, CLEARMOUSE,
; POSMOUSE, CLAMPMOUSE, HOMEMOUSE and INITMOUSE. Each routine returns with the carry clear, or
; set when the card refused the call (a mode above $0F, a clamp axis other than 0 or 1, a window
; whose least bound is above its greatest, SERVEMOUSE with no interrupt of the card's).
; The card has no text interface: a call to $Cn00 returns at once.
;
; The card does the work: a routine hands it a command through its registers (cards/mouse/
; mouse_card.h) and copies what the result names into the holes, with interrupts held off so
; that a handler's own call cannot come between.
; Registers: A, X and Y change; the interrupt mask comes back as it was.

Registers       = $C080         ; + slot × 16: the card's
Data            = Registers + 0 ; 4 bytes: write: the command's data; read: the position
Status          = Registers + 4
Mode            = Registers + 5
Argument        = Registers + 6
Command         = Registers + 7 ; write: a command; read: its result

CommandSetMode  = 1
CommandServe    = 2
CommandRead     = 3
CommandClear    = 4
CommandPos      = 5
CommandClamp    = 6
CommandHome     = 7
CommandInit     = 8
CopyPosition    = $01           ; the result's bits
CopyStatus      = $02
CopyMode        = $04
Refused         = $80

; The screen holes, + n for slot n; slot 0's hold CLAMPMOUSE's bounds.
XLow            = $0478
YLow            = $04F8
XHigh           = $0578
YHigh           = $05F8
StatusHole      = $0778
ModeHole        = $07F8
SlotMask        = $07
PascalBadRequest = 3            ; the error a Pascal entry gives

        .segment "PAGE"
Page:
        rts                     ; $Cn00
        .byte   0, 0, 0, 0
        .assert * - Page = $05, error, "the first identification byte must be at $Cn05"
        sec                     ; $Cn05 = $38
        rts
        clc                     ; $Cn07 = $18
        rts
        .byte   0, 0
        .assert * - Page = $0B, error, "the signature must be at $Cn0B"
        .byte   $01             ; a card of the firmware protocol,
        .byte   $20             ; a mouse
        .byte   <Pascal, <Pascal, <Pascal, <Pascal  ; init, read, write, status
        .byte   $00
        .assert * - Page = $12, error, "the entry table must be at $Cn12"
        .byte   <SetMouse, <ServeMouse, <ReadMouse, <ClearMouse
        .byte   <PosMouse, <ClampMouse, <HomeMouse, <InitMouse

Pascal:
        ldx     #PascalBadRequest
        sec
        rts

; A: the mode.
SetMouse:
        sta     Argument,y
        lda     #CommandSetMode
        bne     Issue
ServeMouse:
        lda     #CommandServe
        bne     Issue
ReadMouse:
        lda     #CommandRead
        bne     Issue
ClearMouse:
        lda     #CommandClear
        bne     Issue
HomeMouse:
        lda     #CommandHome
        bne     Issue
InitMouse:
        lda     #CommandInit
        bne     Issue

; The position from the slot's holes.
PosMouse:
        txa
        and     #SlotMask
        tax
        lda     XLow,x
        sta     Data,y
        lda     XHigh,x
        sta     Data + 1,y
        lda     YLow,x
        sta     Data + 2,y
        lda     YHigh,x
        sta     Data + 3,y
        lda     #CommandPos
        bne     Issue

; A: 0 for X, 1 for Y; the bounds from slot 0's holes.
ClampMouse:
        sta     Argument,y
        lda     XLow            ; the least bound, low byte
        sta     Data,y
        lda     XHigh           ; and high
        sta     Data + 1,y
        lda     YLow            ; the greatest bound, low byte
        sta     Data + 2,y
        lda     YHigh           ; and high
        sta     Data + 3,y
        lda     #CommandClamp

; A: the command. The result stays put while interrupts are held off, so it is read again for
; each hole.
Issue:
        php
        sei
        sta     Command,y
        txa
        and     #SlotMask
        tax
        lda     Command,y
        and     #CopyPosition
        beq     NoPosition
        lda     Data,y
        sta     XLow,x
        lda     Data + 1,y
        sta     XHigh,x
        lda     Data + 2,y
        sta     YLow,x
        lda     Data + 3,y
        sta     YHigh,x
NoPosition:
        lda     Command,y
        and     #CopyStatus
        beq     NoStatus
        lda     Status,y
        sta     StatusHole,x
NoStatus:
        lda     Command,y
        and     #CopyMode
        beq     NoMode
        lda     Mode,y
        sta     ModeHole,x
NoMode:
        lda     Command,y
        plp
        cmp     #Refused        ; C: refused
        rts

        .res    $FB - (* - Page), 0
        .byte   $D6             ; $CnFB
