# The clock card's page: assembled into CLOCK.ROM (one page), then held in the program itself as
# the bytes of a generated source of the machine, so the card never lacks its firmware.
vintra_card_page(clock clock CLOCK.ROM kClockFirmware cards/clock/clock_card.h "the clock card's page")
