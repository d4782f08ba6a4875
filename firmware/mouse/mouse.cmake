# The mouse card's page: assembled into MOUSE.ROM (one page), then held in the program itself, as
# the clock card's page is.
vintra_card_page(mouse mouse MOUSE.ROM kMouseFirmware cards/mouse/mouse_card.h "the mouse card's page")
