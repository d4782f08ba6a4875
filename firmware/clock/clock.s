; The clock card's page ($Cn00-$CnFF), the same bytes in any slot: the code finds its slot from
; its own address and uses branches only.
;
; $Cn00 holds the bytes a clock driver looks for at $Cn00, $Cn02, $Cn04 and $Cn06 ($08 $28 $58
; $70), which are also code that returns. $Cn08 reads the time: it leaves the text
; "MM,DW,DD,HH,MM" (month 01-12, day of the week 00 Sunday - 06 Saturday, day of the month, hour
; 00-23, minute), high bit set, ended by a carriage return, in the input buffer at $0200.
; $Cn0B takes a mode for later reads; the card has the one format above, so it returns at once.
;
; The card's registers: a write to $C0n0 takes the host's time of that moment; $C0n0-$C0n4 then
; read its month, day of the week, day, hour and minute in binary.
; Registers: A, X and Y change; the flags and the interrupt mask come back as they were.

KnownRts        = $FF58         ; the monitor's RTS, whose $60 sets V for a BIT
StackPage       = $0100
InputBuffer     = $0200
SlotRegisters   = $C080         ; + slot × 16
FieldCount      = 5
FieldLength     = 3             ; two digits and a comma
Digit0          = '0' | $80
Comma           = ',' | $80
Return          = $8D

        .segment "PAGE"
Identify:
        php                     ; $Cn00 = $08
        sei
        plp                     ; $Cn02 = $28
        bit     KnownRts        ; $Cn04 = $58
        bvs     SetMode         ; $Cn06 = $70: V is set, so this returns
        .assert * - Identify = $08, error, "the read entry must be at $Cn08"
ReadEntry:
        sec
        bcs     ReadTime
        .assert * - Identify = $0B, error, "the mode entry must be at $Cn0B"
SetMode:
        rts

; Y = slot × 16 from the page's own address, left on the stack by a call.
ReadTime:
        php
        sei                     ; nothing may overwrite the stack below S meanwhile
        jsr     KnownRts
        tsx
        lda     StackPage,x     ; the call's return address, high byte: $Cn
        asl
        asl
        asl
        asl
        tay
        sta     SlotRegisters,y ; take the time now
        ldx     #0
Field:
        lda     #Digit0
        sta     InputBuffer,x
        lda     SlotRegisters,y
Tens:
        cmp     #10
        bcc     Units
        sbc     #10             ; carry is set, and stays set
        inc     InputBuffer,x
        bcs     Tens
Units:
        ora     #Digit0
        sta     InputBuffer + 1,x
        lda     #Comma
        sta     InputBuffer + 2,x
        inx
        inx
        inx
        iny
        cpx     #FieldCount * FieldLength
        bne     Field
        lda     #Return
        sta     InputBuffer - 1,x  ; over the last comma
        plp
        rts
