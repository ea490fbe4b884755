## Clock signal
set_property -dict { PACKAGE_PIN E3    IOSTANDARD LVCMOS33 } [get_ports { CLK100MHZ }]; #IO_L12P_T1_MRCC_35 Sch=gclk[100]
create_clock -add -name sys_clk_pin -period 10.00 -waveform {0 5} [get_ports { CLK100MHZ }];

## LEDs
set_property -dict { PACKAGE_PIN H5    IOSTANDARD LVCMOS33 } [get_ports { led[0] }]; #IO_L24N_T3_35 Sch=led[4]
set_property PACKAGE_PIN J5 [get_ports {led[1] led[2]}]
set_property PULLTYPE PULLDOWN [get_ports {led[1]}]
set_property DRIVE 12 [get_ports led[2]]; set_property SLEW FAST [get_ports led[2]]
# led[0]: Red LED
set_property -dict { PACKAGE_PIN T9 } [get_ports {uart}] # not a comment here
set_property IOSTANDARD [get_ports x]
set_property -dict { PACKAGE_PIN } [get_ports {y}]
set_property PACKAGE_PIN K1 [get_ports -filter {NAME =~ z*}]
create_clock -period 7.5 [get_ports clk2]
# clk2: 133.333 MHz
