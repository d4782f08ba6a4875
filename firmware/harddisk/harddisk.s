; The hard-disk card's page ($Cn00-$CnFF), the same bytes in any slot: the code finds its slot
; from its own address and uses branches only.
;
; $Cn01, $Cn03, $Cn05 and $Cn07 hold the bytes a boot scan and a block-device scan look for
; ($20 $00 $03 $00: a bootable block device with the SmartPort interface), and $CnFB-$CnFF
; describe it: no extended SmartPort calls, the block count asked with a status call, the
; characteristics, and the low byte of the block entry.
;
; The boot code at $Cn00 reads block 0 of unit 1 into $0800 and jumps to $0801 with X = slot ×
; 16; with no image there (or a blank block 0) it goes on with the system ROM's slot scan below
; this slot.
;
; The block entry: command at $42 (0 status, 1 read, 2 write, 3 format), unit at $43 (bit 7 the
; unit), buffer at $44/$45, block at $46/$47; carry clear and A = 0 on success, else carry set and
; A = the error; the status call returns the block count in X (low) and Y (high). The SmartPort
; entry, three bytes further on, takes the command byte and a pointer to the parameter list in
; the three bytes after the JSR and returns after them, with X and Y the bytes it transferred.
; Both leave the zero page as they found it and the interrupt mask as it was.
;
; The card does the work: the firmware hands it the call's bytes, then moves the bytes of the
; transfer the card asks for between its data register and the buffer the card names.

KnownRts        = $FF58         ; the monitor's RTS, whose call leaves our address on the stack
ScanNext        = $FABA         ; the system ROM's slot scan, going on below the page at ($00)
ScanPage        = $00           ; 2 bytes: the page the scan stands at, $Cn00
StackPage       = $0100
BootBuffer      = $0800
BootEntry       = $0801

Command         = $42           ; the block call's six bytes, $42-$47
Unit            = $43
Buffer          = $44
Block           = $46
BlockCallSize   = 6
Pointer         = $42           ; 2 bytes, saved and restored: the buffer the card names
ListSize        = 9             ; the SmartPort parameter bytes the card reads (at most)

ReadCommand     = 1
KindBlock       = 0             ; the call's kind, written to RegBegin
KindSmartPort   = 1

; The card's registers, at $C080 + slot × 16.
RegBegin        = $C080         ; write: a call of this kind begins; read: its error, 0 for none
RegResult       = $C080
RegParameter    = $C081         ; write: the call's next byte
RegPrepare      = $C082         ; write: the call's bytes are all there
RegExecute      = $C083         ; write: the bytes to the card are all there: do it
RegBufferLow    = $C084         ; read: the buffer of the transfer
RegBufferHigh   = $C085
RegMore         = $C086         ; read: not 0 while the transfer has bytes left
RegResultX      = $C087         ; read: X and Y on return
RegData         = $C088         ; read or write: the transfer's next byte
RegResultY      = $C089

        .segment "PAGE"
Identify:
        ldx     #$20            ; $Cn01 = $20
        ldy     #$00            ; $Cn03 = $00
        ldx     #$03            ; $Cn05 = $03
        ldy     #$00            ; $Cn07 = $00
Boot:
        sei
        jsr     FindSlot
        sta     ScanPage + 1
        stx     Unit            ; unit 1 of this slot
        lda     #0
        sta     ScanPage
        sta     Buffer
        sta     Block
        sta     Block + 1
        lda     #>BootBuffer
        sta     Buffer + 1
        lda     #ReadCommand
        sta     Command
        jsr     BlockEntry
        bcs     NoBoot
        lda     BootEntry
        beq     NoBoot          ; a blank block 0 starts nothing
        ldx     Unit
        jmp     BootEntry
NoBoot:
        jmp     ScanNext

; X = slot × 16, A = $Cn, from the address the call of KnownRts leaves below the stack.
; Interrupts must be off, so that nothing overwrites it meanwhile.
FindSlot:
        jsr     KnownRts
        tsx
        lda     StackPage,x     ; the call's return address, high byte: $Cn
        pha
        asl
        asl
        asl
        asl
        tax
        pla
        rts

BlockEntry:
        clc
        bcc     Call
        .assert * - BlockEntry = 3, error, "the SmartPort entry must follow the block entry by 3"
SmartPortEntry:
        sec
Call:
        php
        sei
        lda     Pointer + 1
        pha
        lda     Pointer
        pha
        bcs     SmartPortCall
        jsr     FindSlot
        lda     #KindBlock
        sta     RegBegin,x
        ldy     #0
BlockBytes:
        lda     Command,y
        sta     RegParameter,x
        iny
        cpy     #BlockCallSize
        bne     BlockBytes
        beq     Transfer

; The stack: the pointer's two bytes, the status, then the call's return address, which moves
; past the three bytes after the JSR (the carry is set: 2 adds 3).
SmartPortCall:
        tsx
        lda     StackPage + 4,x
        sta     Pointer
        adc     #2
        sta     StackPage + 4,x
        lda     StackPage + 5,x
        sta     Pointer + 1
        adc     #0
        sta     StackPage + 5,x
        jsr     FindSlot
        lda     #KindSmartPort
        sta     RegBegin,x
        ldy     #1
        lda     (Pointer),y     ; the command
        sta     RegParameter,x
        iny
        lda     (Pointer),y
        pha
        iny
        lda     (Pointer),y
        sta     Pointer + 1
        pla
        sta     Pointer         ; the parameter list
        ldy     #0
ListBytes:
        lda     (Pointer),y
        sta     RegParameter,x
        iny
        cpy     #ListSize
        bne     ListBytes

Transfer:
        sta     RegPrepare,x
        lda     RegBufferLow,x
        sta     Pointer
        lda     RegBufferHigh,x
        sta     Pointer + 1
        ldy     #0
ToCard:
        lda     RegMore,x
        beq     Execute
        lda     (Pointer),y
        sta     RegData,x
        iny
        bne     ToCard
        inc     Pointer + 1
        bne     ToCard
Execute:
        sta     RegExecute,x
        lda     RegBufferHigh,x
        sta     Pointer + 1
        ldy     #0
FromCard:
        lda     RegMore,x
        beq     Done
        lda     RegData,x
        sta     (Pointer),y
        iny
        bne     FromCard
        inc     Pointer + 1
        bne     FromCard
Done:
        pla
        sta     Pointer
        pla
        sta     Pointer + 1
        ldy     RegResultY,x
        lda     RegResult,x
        pha
        lda     RegResultX,x
        tax
        pla
        plp
        cmp     #1              ; carry set for an error
        rts

        .segment "ID"
        .byte   $00             ; $CnFB: SmartPort ID, no extended calls
        .word   $0000           ; $CnFC: the block count: ask with a status call
        .byte   $1F             ; $CnFE: two units; status, read, write and format
        .byte   <BlockEntry     ; $CnFF
