# The hard-disk card's page: assembled into HARDDISK.ROM (one page), then held in the program
# itself, as the clock card's page is.
vintra_card_page(harddisk harddisk HARDDISK.ROM kHardDiskFirmware cards/harddisk/harddisk_card.h
                 "the hard-disk card's page")
