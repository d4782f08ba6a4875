; The system ROM, $D000-$FFFF: reset, the screen and keyboard routines, the line input, a small
; monitor, and what the slot 6 boot ROM needs from the system.
;
; $D000-$F7FF is where the machine's own firmware keeps its BASIC, which this ROM lacks. This
; ROM's code sits at the top of that area, from $F000; every other byte of the area is a BRK
; (see rom.cfg). The break handler tells a BRK there from any other: a program that jumps or
; calls anywhere into the unused area, the BASIC's cold and warm starts $E000 and $E003
; included, gets a message that it needs the machine's own firmware, and the monitor.
;
; Reset sets the switches and the text screen up and starts the first card, from slot 7 down, whose
; page says it can start the machine; a card with nothing to start from goes on with the scan
; below its slot at ScanNext ($FABA, with ($00) at its page). Without such a card the disk in slot 6
; is started; when there is none to start, the monitor takes over. The routines that programs call live at their
; customary addresses in $F800-$FFFF as jumps (or, for the paddle read and the wait, in full);
; apart from the machine's identification bytes every other byte there is an RTS, so that a
; call to an entry point this ROM lacks returns.
;
; Programs may start straight after power-on without the reset having run (a program file
; loaded into memory), with every RAM byte 0: the screen routines therefore repair a window
; that cannot be right, a zero inverse mask prints normal characters, and a zero hook means
; the screen or the keyboard.

.include "machine.inc"

.export BootPrepare, NoBootDisk

ModeExamine     = 0
ModeRange       = 1
ModeStore       = 2

StepsToTrack0   = 84            ; half-track steps: more than the 80 positions, and the two a
                                ;   step may need to catch the phase the head sits on
StepDelay       = $20           ; Wait argument between a phase's on and off (about 3 ms)
BeepHalfPeriods = 192           ; about a tenth of a second
BeepDelay       = $0C           ; Wait argument for half a period of about 1 kHz
ResetCheckKey   = $A5
BreakFlag       = $10
JmpOpcode       = $4C
BasicArea       = $D000         ; where the machine's own firmware has its BASIC: $D000-$F7FF
BasicAreaEnd    = $F800
ScanPage        = $00           ; 2 bytes: the page of the slot the boot scan stands at, $Cn00
ScanFirstPage   = $C8           ; the scan starts one page above slot 7's
ScanEndPage     = $C0           ; and ends below slot 1's
ScanLastId      = 5             ; the identification's offsets: 1, 3 and 5

; Bytes with bit 7 set, as the screen and the line input hold characters.
.macro  Text    string
        .repeat .strlen(string), i
        .byte   .strat(string, i) | $80
        .endrepeat
.endmacro

.segment "CODE"

; The //e's memory and display switches as a reset leaves them: main memory and zero page, the
; slots' ROMs, 40 columns, the primary character set, no double hi-res. Written in line, not
; called: switching the zero page switches the stack with it.
.macro  SetMachineSwitches
.if APPLE2E
        sta     Store80Off
        sta     ReadMainRam
        sta     WriteMainRam
        sta     MainZeroPage
        sta     SlotRoms
        sta     InternalC3Rom
        sta     Columns40
        sta     PrimaryChars
        lda     DoubleHiResOff
.endif
.endmacro

; ---- Start ---------------------------------------------------------------------------------

Reset:
        cld
        ldx     #$FF
        txs
        SetMachineSwitches
        jsr     InitScreen
        bit     KeyboardStrobe
        lda     ResetVector+1   ; a program that set the reset vector gets the reset
        eor     #ResetCheckKey
        cmp     ResetCheck
        bne     ColdStart
        jmp     (ResetVector)
ColdStart:
        jsr     ClearScreen
        lda     #0
        sta     ScanPage
        lda     #ScanFirstPage
        sta     ScanPage+1
; The next slot down whose page has the bytes of a card that starts the machine.
ScanSlots:
        dec     ScanPage+1
        lda     ScanPage+1
        cmp     #ScanEndPage
        beq     NoBootCard
        ldy     #ScanLastId
ScanCompare:
        lda     (ScanPage),y
        cmp     BootCardId-1,y
        bne     ScanSlots
        dey
        dey
        bpl     ScanCompare
        jmp     (ScanPage)
NoBootCard:
        jmp     BootRom

; The bytes at $Cn01, $Cn03 and $Cn05 of a card that starts the machine (the others unused).
BootCardId:
        .byte   $20, $00, $00, $00, $03

; Text mode, page 1, the whole screen as the window, normal characters, the screen and the
; keyboard as output and input.
InitScreen:
        lda     TextMode
        lda     FullScreen
        lda     Page1
        lda     LoRes
        jsr     SetNormal
        jsr     SetVideo
        jsr     SetKeyboard
FullWindow:
        lda     #0
        sta     WindowLeft
        sta     WindowTop
        lda     #ScreenColumns
        sta     WindowWidth
        lda     #ScreenRows
        sta     WindowBottom
        rts

SetText:
        lda     TextMode
        lda     Page1
        jsr     FullWindow
        jmp     VTab

SetInverse:
        lda     #$3F
        sta     InverseMask
        rts

SetNormal:
        lda     #$FF
        sta     InverseMask
        rts

SetVideo:
        lda     #<ScreenOutEntry
        sta     OutputHook
        lda     #>ScreenOutEntry
        sta     OutputHook+1
        rts

SetKeyboard:
        lda     #<KeyInEntry
        sta     InputHook
        lda     #>KeyInEntry
        sta     InputHook+1
        rts

; ---- The boot ROM's helpers ---------------------------------------------------------------

; Called by the boot ROM: the slot from the return address, drive 1 running in read mode, the
; head stepped out to track 0, the decode table built and ($3E) pointing at the sector reader.
; Returns X = slot × 16.
BootPrepare:
        tsx
        lda     $0102,x         ; the return address's high byte, $Cn
        sta     BootVector+1
        asl     a
        asl     a
        asl     a
        asl     a
        sta     BootSlot
        lda     #<BootReader
        sta     BootVector
        ldx     BootSlot
        lda     DiskReadMode,x
        lda     DiskDrive1,x
        lda     DiskMotorOn,x
        jsr     SeekTrack0
        jsr     BuildDecodeTable
        ldx     BootSlot
        rts

; Turns the phases on one after the other downwards, which pulls the head out a half-track a
; step once it follows; at half-track 0 it goes no further.
SeekTrack0:
        ldy     #StepsToTrack0
StepOut:
        tya
        and     #3
        asl     a
        ora     BootSlot
        tax
        lda     DiskPhase0On,x
        lda     #StepDelay
        jsr     Wait
        lda     DiskPhase0Off,x
        dey
        bpl     StepOut
        rts

; BootDecode + disk byte = the byte's 6-bit value, for the 64 bytes of the 6-and-2 code.
BuildDecodeTable:
        ldy     #63
BuildNext:
        ldx     DiskBytes,y
        tya
        sta     BootDecode,x
        dey
        bpl     BuildNext
        rts

; The disk bytes of the 6-bit values 0-63, in order.
DiskBytes:
        .byte   $96, $97, $9A, $9B, $9D, $9E, $9F, $A6, $A7, $AB, $AC, $AD, $AE, $AF, $B2, $B3
        .byte   $B4, $B5, $B6, $B7, $B9, $BA, $BB, $BC, $BD, $BE, $BF, $CB, $CD, $CE, $CF, $D3
        .byte   $D6, $D7, $D9, $DA, $DB, $DC, $DD, $DE, $DF, $E5, $E6, $E7, $E9, $EA, $EB, $EC
        .byte   $ED, $EE, $EF, $F2, $F3, $F4, $F5, $F6, $F7, $F9, $FA, $FB, $FC, $FD, $FE, $FF

; The boot ROM found nothing to start: tell so and open the monitor.
NoBootDisk:
        ldy     #MessageNoDisk - Messages
        jmp     StopWithMessage

; A program jumped into the BASIC area: whatever it left on the screen and in the switches, tell
; in plain text that it needs the machine's own firmware, and open the monitor.
NeedsBasic:
        SetMachineSwitches
        ldy     #MessageNeedsBasic - Messages
; Clears the text screen (text mode, page 1, the whole window), shows the title and the message
; at Messages + Y, and opens the monitor.
StopWithMessage:
        cld
        ldx     #$FF
        txs
        jsr     InitScreen
        jsr     ClearScreen
        ldx     #MessageTitle - Messages
        jsr     PrintMessage
        tya
        tax
        jsr     PrintMessage
        jmp     MonitorWarm

; ---- Interrupts ----------------------------------------------------------------------------

; Pulls a switch's state as its status read gave it: bit 7 set turns it on through `on`, clear
; off through `off`.
.macro  RestoreSwitch on, off
        pla
        bpl     :+
        sta     on
        bmi     :++
:       sta     off
:
.endmacro

; BRK opens the monitor with the BRK's address, or, for a BRK of the BASIC area's fill, says that
; the program needs the machine's BASIC. An interrupt goes to the program's handler at ($03FE)
; with A saved at $45 and the stack as the interrupt left it, or returns when there is none; the
; status the processor pushed tells the two apart (B set for BRK).
;
; On the //e the handler runs with main memory: the ROM read at $D000-$FFFF, main's zero page and
; stack (the auxiliary stack pointer kept at $0101 of its page, main's taken from $0100), main RAM
; read and written, and page 1 where the 80-column store showed page 2. What the interrupted
; program had is pushed, below a return frame that brings the handler's RTI to IrqRestore, which
; puts it back. The language card goes first, onto the stack in use: this code then runs from the
; ROM before the zero page's switch, which also switches the card's RAM under it (a program that
; reads the card's RAM keeps a copy of this code there, as it keeps the vectors); the card is the
; last put back, once that stack has returned.
Interrupt:
        sta     IrqSavedA
        pla
        pha                     ; the status the processor pushed
        and     #BreakFlag
        beq     :+
        jmp     Break
:
.if APPLE2E
        lda     CardReadStatus
        asl     a               ; C: the card's RAM read
        lda     CardBankStatus
        ror     a               ; bit 7: RAM read, bit 6: bank 2
        pha
        asl     a               ; C: RAM read, N: bank 2
        bcc     CardRomRead
        bmi     :+
        lda     CardRomBank1
        bcs     CardRomRead
:       lda     CardRomBank2
CardRomRead:
        lda     AltZpStatus
        bpl     OnMainStack
        txa                     ; X rides in A while X moves the stack pointers
        tsx
        stx     AuxStackSave
        tax
        lda     IrqSavedA
        sta     MainZeroPage
        sta     IrqSavedA       ; A for the handler, in main's zero page
        txa
        ldx     MainStackSave
        txs
        tax
        lda     #$80
OnMainStack:
        pha                     ; bit 7: the auxiliary zero page and stack were in
        lda     AuxReadStatus
        pha
        lda     AuxWriteStatus
        pha
        sta     ReadMainRam
        sta     WriteMainRam
        lda     Store80Status
        and     Page2Status
        pha                     ; bit 7: the 80-column store's page 2
        bpl     :+
        sta     Page1
:       lda     InternalStatus
        pha
        lda     SlotC3Status
        pha
        lda     #>IrqRestore
        pha
        lda     #<IrqRestore
        pha
        php
.endif
        lda     IrqVector+1
        beq     NoHandler
        jmp     (IrqVector)
NoHandler:
.if APPLE2E
        rti                     ; through IrqRestore
IrqRestore:
        RestoreSwitch SlotC3Rom, InternalC3Rom
        RestoreSwitch InternalRoms, SlotRoms
        pla
        bpl     :+
        sta     Page2
:       RestoreSwitch WriteAuxRam, WriteMainRam
        RestoreSwitch ReadAuxRam, ReadMainRam
        pla                     ; the auxiliary zero page and stack
        bpl     :+
        txa
        tsx
        stx     MainStackSave
        sta     AuxZeroPage
        ldx     AuxStackSave
        txs
        tax
:       pla                     ; the card: bit 7 RAM read, bit 6 bank 2
        asl     a
        bcc     :++
        bmi     :+
        lda     CardRamBank1
        bcs     :++
:       lda     CardRamBank2
:
.endif
        lda     IrqSavedA
        rti
Break:
        tsx
        lda     $0102,x         ; the pushed address is the BRK's plus 2
        sec
        sbc     #2
        sta     PendingAddress
        lda     $0103,x
        sbc     #0
        sta     PendingAddress+1
        cmp     #>BasicAreaEnd
        bcs     BreakElsewhere
        cmp     #>BasicArea
        bcc     BreakElsewhere
        jmp     NeedsBasic
BreakElsewhere:
        cld
        jsr     InitScreen
        ldx     #MessageBreak - Messages
        jsr     PrintMessage
        jsr     PrintPendingAddress
        jmp     MonitorWarm

; A non-maskable interrupt goes to the JMP a program put at $03FB, or returns.
Nmi:
        pha
        lda     NmiJump
        cmp     #JmpOpcode
        bne     NmiIgnored
        pla
        jmp     NmiJump
NmiIgnored:
        pla
        rti

; ---- Screen --------------------------------------------------------------------------------

; The first byte of each text row.
RowLow:
        .repeat ScreenRows, row
        .byte   <($0400 + (row & 7) * 128 + (row >> 3) * 40)
        .endrepeat
RowHigh:
        .repeat ScreenRows, row
        .byte   >($0400 + (row & 7) * 128 + (row >> 3) * 40)
        .endrepeat

; RowBase = the first byte of row Y inside the window.
PointRow:
        lda     RowLow,y
        clc
        adc     WindowLeft
        sta     RowBase
        lda     RowHigh,y
        adc     #0
        sta     RowBase+1
        rts

; ScrollBase = the first byte of row Y inside the window.
PointScrollRow:
        lda     RowLow,y
        clc
        adc     WindowLeft
        sta     ScrollBase
        lda     RowHigh,y
        adc     #0
        sta     ScrollBase+1
        rts

; Makes the window one that fits the screen (else the whole screen), puts the cursor inside it
; and RowBase on the cursor's row. Keeps X.
CheckScreen:
        lda     WindowWidth
        beq     WindowWrong
        cmp     #ScreenColumns + 1
        bcs     WindowWrong
        clc
        adc     WindowLeft
        bcs     WindowWrong
        cmp     #ScreenColumns + 1
        bcs     WindowWrong
        lda     WindowBottom
        cmp     #ScreenRows + 1
        bcs     WindowWrong
        cmp     WindowTop
        beq     WindowWrong
        bcs     CheckCursor
WindowWrong:
        jsr     FullWindow
CheckCursor:
        lda     CursorColumn
        cmp     WindowWidth
        bcc     ColumnInside
        lda     #0
        sta     CursorColumn
ColumnInside:
        lda     CursorRow
        cmp     WindowTop
        bcs     RowNotAbove
        lda     WindowTop
RowNotAbove:
        cmp     WindowBottom
        bcc     RowInside
        ldy     WindowBottom
        dey
        tya
RowInside:
        sta     CursorRow
        tay
        jmp     PointRow

; Writes spaces from column Y to the window's right edge on the row at RowBase.
ClearRest:
        lda     #CharSpace
ClearNext:
        cpy     WindowWidth
        bcs     ClearDone
        sta     (RowBase),y
        iny
        bne     ClearNext
ClearDone:
        rts

; Moves the window's rows up by one and clears its last row. Keeps X.
Scroll:
        txa
        pha
        ldx     WindowTop
ScrollRow:
        txa
        tay
        jsr     PointRow
        inx
        cpx     WindowBottom
        bcs     ScrollLast
        txa
        tay
        jsr     PointScrollRow
        ldy     WindowWidth
ScrollColumn:
        dey
        lda     (ScrollBase),y
        sta     (RowBase),y
        tya
        bne     ScrollColumn
        beq     ScrollRow
ScrollLast:
        ldy     #0
        jsr     ClearRest
        pla
        tax
        rts

; Column 0 of the next row, scrolling at the window's bottom.
NewLine:
        lda     #0
        sta     CursorColumn
LineFeed:
        inc     CursorRow
        lda     CursorRow
        cmp     WindowBottom
        bcc     LineFeedDone
        dec     CursorRow
        jsr     Scroll
LineFeedDone:
        ldy     CursorRow
        jmp     PointRow

; One column back, to the end of the row above from column 0; nothing at the window's top left.
BackOne:
        lda     CursorColumn
        beq     BackRow
        dec     CursorColumn
        rts
BackRow:
        lda     CursorRow
        cmp     WindowTop
        beq     BackDone
        dec     CursorRow
        ldy     WindowWidth
        dey
        sty     CursorColumn
        ldy     CursorRow
        jmp     PointRow
BackDone:
        rts

; Prints the character in A at the cursor and moves on; carriage return, line feed,
; backspace and bell act instead of printing. Keeps A, X and Y.
ScreenOut:
        pha
        tya
        pha
        txa
        pha
        tsx
        jsr     CheckScreen
        lda     $0103,x         ; the character
        ora     #$80
        cmp     #CharSpace
        bcc     Control
        jsr     PrintAtCursor
ScreenOutDone:
        pla
        tax
        pla
        tay
        pla
        rts
Control:
        cmp     #CharReturn
        bne     NotReturn
        jsr     NewLine
        jmp     ScreenOutDone
NotReturn:
        cmp     #CharDown
        bne     NotLineFeed
        jsr     LineFeed
        jmp     ScreenOutDone
NotLineFeed:
        cmp     #CharBackspace
        bne     NotBackspace
        jsr     BackOne
        jmp     ScreenOutDone
NotBackspace:
        cmp     #CharBell
        bne     ScreenOutDone
        jsr     Beep
        jmp     ScreenOutDone

; Stores the character in A (bit 7 set) through the inverse mask; inverse has no lower case.
PrintAtCursor:
        ldy     InverseMask
        beq     Unmasked
        cpy     #$FF
        beq     Unmasked
        cmp     #$E0
        bcc     Masked
        and     #$DF
Masked:
        and     InverseMask
Unmasked:
        ldy     CursorColumn
        sta     (RowBase),y
        iny
        sty     CursorColumn
        cpy     WindowWidth
        bcc     PrintDone
        jmp     NewLine
PrintDone:
        rts

; Clears the window and puts the cursor at its top left. Keeps X and Y.
ClearScreen:
        tya
        pha
        txa
        pha
        jsr     CheckScreen
        ldx     WindowTop
ClearRow:
        txa
        tay
        jsr     PointRow
        ldy     #0
        jsr     ClearRest
        inx
        cpx     WindowBottom
        bcc     ClearRow
        lda     WindowTop
        sta     CursorRow
        lda     #0
        sta     CursorColumn
        jmp     PointCursorDone

; Clears from the cursor to the end of its row. Keeps X and Y.
ClearToEndOfLine:
        tya
        pha
        jsr     CheckScreen
        ldy     CursorColumn
        jsr     ClearRest
        pla
        tay
        rts

; Clears from the cursor to the end of the window. Keeps X and Y.
ClearToEndOfPage:
        tya
        pha
        txa
        pha
        jsr     ClearToEndOfLine
        ldx     CursorRow
ClearBelow:
        inx
        cpx     WindowBottom
        bcs     PointCursorDone
        txa
        tay
        jsr     PointRow
        ldy     #0
        jsr     ClearRest
        jmp     ClearBelow
PointCursorDone:
        ldy     CursorRow
        jsr     PointRow
        pla
        tax
        pla
        tay
        rts

; RowBase on the cursor's row (CursorRow set by the program). Keeps X and Y.
VTab:
        tya
        pha
        jsr     CheckScreen
        pla
        tay
        rts

; The character out entry: through the output hook when a program set one.
CharOut:
        pha
        lda     OutputHook+1
        beq     CharOutScreen
        pla
        jmp     (OutputHook)
CharOutScreen:
        pla
        jmp     ScreenOut

CarriageReturn:
        lda     #CharReturn
        jmp     CharOut

CarriageReturnClear:
        jsr     ClearToEndOfLine
        jmp     CarriageReturn

; A carriage return unless the cursor is at the start of a row.
StartLine:
        lda     CursorColumn
        beq     StartLineDone
        jmp     CarriageReturn
StartLineDone:
        rts

; Prints A as two hexadecimal digits.
PrintByte:
        pha
        lsr     a
        lsr     a
        lsr     a
        lsr     a
        jsr     PrintHex
        pla
PrintHex:
        and     #$0F
        ora     #'0' | $80
        cmp     #('9' + 1) | $80
        bcc     PrintDigit
        adc     #'A' - '9' - 2  ; the carry adds the last 1
PrintDigit:
        jmp     CharOut

; Prints the message at Messages + X, up to its zero.
PrintMessage:
        lda     Messages,x
        beq     PrintMessageDone
        jsr     CharOut
        inx
        bne     PrintMessage
PrintMessageDone:
        rts

Bell:
        lda     #CharBell
        jmp     CharOut

; Sounds the speaker for a moment. Keeps X and Y.
Beep:
        tya
        pha
        ldy     #BeepHalfPeriods
BeepHalf:
        lda     #BeepDelay
        jsr     Wait
        lda     Speaker
        dey
        bne     BeepHalf
        pla
        tay
        rts

; ---- Keyboard ------------------------------------------------------------------------------

; Waits for a key and returns it (bit 7 set) with the keyboard cleared. Keeps X and Y.
KeyIn:
        inc     RandomSeed
        bne     KeyInPoll
        inc     RandomSeed+1
KeyInPoll:
        bit     KeyboardData
        bpl     KeyIn
        lda     KeyboardData
        bit     KeyboardStrobe
        rts

; Shows the cursor over the character at the cursor, reads a key through the input hook and
; puts the character back. Keeps X and Y.
ReadKey:
        tya
        pha
        txa
        pha
        jsr     CheckScreen
        ldy     CursorColumn
        lda     (RowBase),y
        pha                     ; the character under the cursor
        jsr     CursorGlyph
        sta     (RowBase),y
        jsr     ReadInput
        sta     SaveArea
        pla
        ldy     CursorColumn
        sta     (RowBase),y
        pla
        tax
        pla
        tay
        lda     SaveArea
        rts

ReadInput:
        lda     InputHook+1
        beq     KeyIn
        jmp     (InputHook)

; The cursor over a screen character: the character inverted (lower case as upper case,
; which the inverse set lacks), an inverse one shown normal.
CursorGlyph:
        cmp     #$E0
        bcc     CursorNotLower
        and     #$1F
        rts
CursorNotLower:
        cmp     #$80
        bcc     CursorOverInverse
        and     #$3F
        rts
CursorOverInverse:
        ora     #$80
        rts

; The character a screen code shows, as typed (bit 7 set).
ScreenToChar:
        cmp     #$80
        bcs     ScreenToCharDone
        and     #$3F
        cmp     #$20
        bcs     ScreenToCharHigh
        ora     #$40
ScreenToCharHigh:
        ora     #$80
ScreenToCharDone:
        rts

; ---- Line input ----------------------------------------------------------------------------

; Prints the prompt and reads a line into LineBuffer, ending in a carriage return; returns
; X = its length. Backspace and the left arrow go back a character, the right arrow takes the
; character under the cursor, the up and down arrows move the cursor to copy from another
; row, Escape and Ctrl-X start the line again. Return takes the characters before the cursor.
GetLineZ:
        jsr     CarriageReturn
GetLine:
        lda     PromptChar
        jsr     CharOut
        ldx     #0
LineKey:
        jsr     ReadKey
        cmp     #CharReturn
        beq     LineDone
        cmp     #CharBackspace
        beq     LineBack
        cmp     #CharDelete
        beq     LineBack
        cmp     #CharRight
        beq     LineCopy
        cmp     #CharUp
        beq     LineUp
        cmp     #CharDown
        beq     LineDown
        cmp     #CharCancel
        beq     LineCancel
        cmp     #CharEscape
        beq     LineCancel
        cmp     #CharSpace
        bcc     LineKey
LineStore:
        cpx     #LineLimit
        bcs     LineFull
        sta     LineBuffer,x
        inx
        jsr     CharOut
        jmp     LineKey
LineFull:
        jsr     Bell
        jmp     LineKey
LineBack:
        txa
        beq     LineKey
        dex
        lda     #CharBackspace
        jsr     CharOut
        jmp     LineKey
LineCopy:
        jsr     CheckScreen
        ldy     CursorColumn
        lda     (RowBase),y
        jsr     ScreenToChar
        jmp     LineStore
LineUp:
        lda     CursorRow
        cmp     WindowTop
        beq     LineKey
        dec     CursorRow
        jmp     LineKey
LineDown:
        lda     CursorRow
        clc
        adc     #1
        cmp     WindowBottom
        bcs     LineKey
        sta     CursorRow
        jmp     LineKey
LineCancel:
        lda     #'\' | $80
        jsr     CharOut
        jsr     CarriageReturn
        jmp     GetLine
LineDone:
        jsr     ClearToEndOfLine
        lda     #CharReturn
        sta     LineBuffer,x
        jmp     CharOut

; ---- Monitor -------------------------------------------------------------------------------
;
; A line holds hexadecimal numbers and commands:
;   ADDR            shows the byte at ADDR
;   ADDR.ADDR       shows the bytes from the first address to the second, 8 to a row
;   ADDR: BB BB ..  stores the bytes from ADDR on (the rest of the line)
;   ADDR G          runs the program at ADDR; its RTS comes back to the monitor
; A command without an address uses the one after the last byte shown or stored; an empty
; line shows the rest of that row of 8.

MonitorCold:
        jsr     InitScreen
        jmp     MonitorWarm

MonitorBell:
        jsr     Bell
MonitorWarm:
        cld
        ldx     #$FF
        txs
        lda     #CharStar
        sta     PromptChar
MonitorLoop:
        jsr     StartLine
        jsr     GetLine
        jsr     RunLine
        jmp     MonitorLoop

RunLine:
        ldy     #0
        sty     MonitorMode
        sty     MonitorPending
        lda     LineBuffer
        cmp     #CharReturn
        bne     NextToken
        jmp     ShowMore
NextToken:
        lda     LineBuffer,y
        jsr     UpperCase
        cmp     #CharReturn
        beq     EndOfLine
        iny
        cmp     #CharSpace
        beq     NextToken
        cmp     #'.' | $80
        beq     RangeCommand
        cmp     #':' | $80
        beq     StoreCommand
        cmp     #'G' | $80
        beq     GoCommand
        dey
        jsr     ReadNumber
        bcs     LineError
        jsr     UseNumber
        jmp     NextToken

LineError:
        jsr     Bell
        ldx     #MessageError - Messages
        jmp     PrintMessage

EndOfLine:
        lda     MonitorPending
        bne     ExamineAtEnd
        lda     MonitorMode
        cmp     #ModeRange      ; a range without its end shows its first byte
        beq     ExamineAtEnd
        rts
ExamineAtEnd:
        jmp     ExaminePending

RangeCommand:
        jsr     TakePending
        lda     #ModeRange
        sta     MonitorMode
        jmp     NextToken

StoreCommand:
        jsr     TakePending
        lda     PendingAddress
        sta     StoreAddress
        lda     PendingAddress+1
        sta     StoreAddress+1
        lda     #ModeStore
        sta     MonitorMode
        jmp     NextToken

GoCommand:
        jsr     TakePending
        jsr     RunProgram
        rts
RunProgram:
        jmp     (PendingAddress)

; PendingAddress = the number waiting for this command, else the address after the last.
TakePending:
        lda     MonitorPending
        bne     TookPending
        lda     NextAddress
        sta     PendingAddress
        lda     NextAddress+1
        sta     PendingAddress+1
TookPending:
        lda     #0
        sta     MonitorPending
        rts

; A number read: stored, ending a range, or kept for its command (showing the one before).
UseNumber:
        lda     MonitorMode
        cmp     #ModeStore
        beq     StoreNumber
        cmp     #ModeRange
        beq     EndRange
        lda     MonitorPending
        beq     KeepNumber
        jsr     ExaminePending
KeepNumber:
        lda     Number
        sta     PendingAddress
        lda     Number+1
        sta     PendingAddress+1
        lda     #1
        sta     MonitorPending
        rts
StoreNumber:
        tya
        pha
        ldy     #0
        lda     Number
        sta     (StoreAddress),y
        pla
        tay
        inc     StoreAddress
        bne     Stored
        inc     StoreAddress+1
Stored:
        lda     StoreAddress
        sta     NextAddress
        lda     StoreAddress+1
        sta     NextAddress+1
        rts
EndRange:
        lda     Number
        sta     RangeEnd
        lda     Number+1
        sta     RangeEnd+1
        lda     #ModeExamine
        sta     MonitorMode
        jmp     ShowRange

ExaminePending:
        lda     PendingAddress
        sta     RangeEnd
        lda     PendingAddress+1
        sta     RangeEnd+1
        jmp     ShowRange

ShowMore:
        lda     NextAddress
        sta     PendingAddress
        ora     #7
        sta     RangeEnd
        lda     NextAddress+1
        sta     PendingAddress+1
        sta     RangeEnd+1
; Shows the bytes from PendingAddress to RangeEnd (at least one), a row for each 8 addresses.
ShowRange:
        tya
        pha
        jsr     ShowAddress
ShowByte:
        lda     #CharSpace
        jsr     CharOut
        ldy     #0
        lda     (PendingAddress),y
        jsr     PrintByte
        lda     PendingAddress
        cmp     RangeEnd
        lda     PendingAddress+1
        sbc     RangeEnd+1
        bcs     ShowDone
        inc     PendingAddress
        bne     ShowSameRow
        inc     PendingAddress+1
ShowSameRow:
        lda     PendingAddress
        and     #7
        bne     ShowByte
        jsr     ShowAddress
        jmp     ShowByte
ShowDone:
        lda     PendingAddress
        clc
        adc     #1
        sta     NextAddress
        lda     PendingAddress+1
        adc     #0
        sta     NextAddress+1
        pla
        tay
        rts

ShowAddress:
        jsr     StartLine
        jsr     PrintPendingAddress
        lda     #'-' | $80
        jmp     CharOut

PrintPendingAddress:
        lda     PendingAddress+1
        jsr     PrintByte
        lda     PendingAddress
        jmp     PrintByte

; Reads the hexadecimal number at LineBuffer + Y into Number (its last four digits) and moves
; Y past it; carry set when there is no digit there.
ReadNumber:
        lda     #0
        sta     Number
        sta     Number+1
        lda     LineBuffer,y
        jsr     HexValue
        bcs     ReadNumberDone
NumberDigit:
        ldx     #4
NumberShift:
        asl     Number
        rol     Number+1
        dex
        bne     NumberShift
        ora     Number
        sta     Number
        iny
        lda     LineBuffer,y
        jsr     HexValue
        bcc     NumberDigit
        clc
ReadNumberDone:
        rts

; The value 0-15 of the hexadecimal digit in A, carry clear; carry set for any other character.
HexValue:
        jsr     UpperCase
        cmp     #'0' | $80
        bcc     NotHex
        cmp     #('9' + 1) | $80
        bcc     HexDigit
        cmp     #'A' | $80
        bcc     NotHex
        cmp     #('F' + 1) | $80
        bcs     NotHex
        sbc     #('A' | $80) - 10 - 1  ; the carry is clear here
        clc
        rts
HexDigit:
        and     #$0F
        rts
NotHex:
        sec
        rts

UpperCase:
        cmp     #$E0
        bcc     UpperCaseDone
        and     #$DF
UpperCaseDone:
        rts

Messages:
MessageTitle:
        Text    "VINTRA FREE FIRMWARE"
        .byte   CharReturn, 0
MessageNoDisk:
        Text    "NO DISK TO START IN SLOT 6, DRIVE 1"
        .byte   CharReturn, 0
MessageNeedsBasic:
        Text    "THIS PROGRAM NEEDS THE MACHINE'S OWN"
        .byte   CharReturn
        Text    "FIRMWARE (ITS BASIC). PUT ITS ROM FILES"
        .byte   CharReturn
        Text    "APPLE2E.ROM AND APPLE2.ROM IN VINTRA'S"
        .byte   CharReturn
        Text    "FOLDER: SEE "
        .byte   '"' | $80
        Text    "DATA FILES"
        .byte   '"' | $80
        Text    " IN THE README."
        .byte   CharReturn, 0
MessageBreak:
        .byte   CharReturn
        Text    "BRK AT "
        .byte   0
MessageError:
        Text    " ERR"
        .byte   0
        .assert * - Messages < 256, error, "messages are reached with an 8-bit index"

; ---- Entry points at their customary addresses ---------------------------------------------

.segment "ENTRIES"

EntriesBase = $F800
EntriesStart:

.macro  EntryAt address
        .assert (* - EntriesStart) <= (address) - EntriesBase, error, "entry points overlap"
        .res    (address) - EntriesBase - (* - EntriesStart), $60
.endmacro

        EntryAt $FA62
        jmp     Reset
        EntryAt $FABA
        jmp     ScanSlots

; Paddle X (0-3) → Y = 0-255: counts while the paddle's timer runs.
        EntryAt $FB1E
PaddleRead:
        lda     PaddleTrigger
        ldy     #0
PaddleCount:
        lda     Paddle0,x
        bpl     PaddleDone
        iny
        bne     PaddleCount
        dey
PaddleDone:
        rts

        EntryAt $FB39
        jmp     SetText

; Which machine this ROM is for, where programs look: $FBB3 is $06 on the //e and $EA on the
; ][+; $FBC0 is $EA on a //e of the first kind.
        EntryAt $FBB3
.if APPLE2E
        .byte   $06
        EntryAt $FBC0
        .byte   $EA
.else
        .byte   $EA
.endif

        EntryAt $FBDD
        jmp     Beep
        EntryAt $FC22
        jmp     VTab
        EntryAt $FC42
        jmp     ClearToEndOfPage
        EntryAt $FC58
        jmp     ClearScreen
        EntryAt $FC9C
        jmp     ClearToEndOfLine

; Waits (26 + 27 × A + 5 × A × A) / 2 cycles; returns A = 0. Keeps X and Y.
        EntryAt $FCA8
Wait:
        sec
WaitOuter:
        pha
WaitInner:
        sbc     #1
        bne     WaitInner
        pla
        sbc     #1
        bne     WaitOuter
        rts

        EntryAt $FD0C
        jmp     ReadKey
        EntryAt $FD1B
KeyInEntry:
        jmp     KeyIn
        EntryAt $FD67
        jmp     GetLineZ
        EntryAt $FD6A
        jmp     GetLine
        EntryAt $FD8B
        jmp     CarriageReturnClear
        EntryAt $FD8E
        jmp     CarriageReturn
        EntryAt $FDDA
        jmp     PrintByte
        EntryAt $FDE3
        jmp     PrintHex
        EntryAt $FDED
        jmp     CharOut
        EntryAt $FDF0
ScreenOutEntry:
        jmp     ScreenOut
        EntryAt $FE80
        jmp     SetInverse
        EntryAt $FE84
        jmp     SetNormal
        EntryAt $FE89
        jmp     SetKeyboard
        EntryAt $FE93
        jmp     SetVideo
        EntryAt $FF3A
        jmp     Bell
        EntryAt $FF58
        rts                     ; a known RTS: a card's code calls it to find its own address
        EntryAt $FF59
        jmp     MonitorCold
        EntryAt $FF65
        jmp     MonitorBell
        EntryAt $FF69
        jmp     MonitorWarm

.segment "VECTORS"
        .word   Nmi
        .word   Reset
        .word   Interrupt
