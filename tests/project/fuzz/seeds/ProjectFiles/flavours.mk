1SRC := top.v
SRC := $(SRC) uart.v
N = 1
ONE := $(N)
ONE += $(N)
ifeq ($(BOARD),icestick)
  PINS = icestick.pcf
else
  PINS = ${BOARD}.pcf
endif
define BLOCK
$(SRC)
endef
all: $(SRC) ; @echo $@ $<
	-yosys -p 'synth_ice40 -json $@' $$x $(wildcard *.v)
