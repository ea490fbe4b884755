1# A Gowin board through apicula.
BOARD ?= tangnano9k
FAMILY = GW1N-9C
DEVICE = GW1NR-LV9QN88PC6/I6
TOP = blinky
SRC = $(TOP).v $(wildcard rtl/*.v)

all: $(TOP).fs

$(TOP).json: $(SRC)
	yosys -p "read_verilog -DGOWIN $^; synth_gowin -top $(TOP) -json $@"

$(TOP)_pnr.json: $(TOP).json $(BOARD).cst
	nextpnr-himbaechel --json $< --write $@ --device $(DEVICE) --vopt family=$(FAMILY) --vopt cst=$(BOARD).cst

$(TOP).fs: $(TOP)_pnr.json
	gowin_pack -d $(FAMILY) -o $@ $<

load: $(TOP).fs
	openFPGALoader -b $(BOARD) $<

.PHONY: all load
