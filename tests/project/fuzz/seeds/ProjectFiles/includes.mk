1BOARD ?= icebreaker
ifeq ($(BOARD),icestick)
PLL = dummy-pll.sv
else ifeq ($(BOARD), icebreaker)
PLL = pll.sv
endif
include boards/$(BOARD).mk
$(PLL):
	icepll -o 24 -f $@
all: top.bin
%.bin: %.asc
	icepack $< $@
