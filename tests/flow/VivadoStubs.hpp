#pragma once
// Tcl stand-ins for the Vivado commands that the generated build script
// calls: each records its arguments in calls.txt, the design queries answer
// with a name full of quotes, braces and brackets, and `pwned` or `exec`
// leave a file PWNED when anything in a name gets run. The stubs end by
// sourcing build/vivado/build.tcl from the working folder.

#include <string_view>

namespace quarnel::test {

inline constexpr std::string_view vivadoStubs = R"tcl(
proc record {name args} {
  set f [open calls.txt a]
  puts $f "CALL $name"
  foreach a $args { puts $f "ARG [string map {\\ \\\\ \n \\n} $a]" }
  close $f
}
# Vivado takes the files as one list: record its elements.
proc read_verilog {args} { record read_verilog {*}[lrange $args 0 end-1] {*}[lindex $args end] }
proc read_xdc {args} { record read_xdc {*}[lindex $args end] }
foreach cmd {synth_design report_utilization opt_design place_design route_design report_timing_summary write_bitstream} {
  proc $cmd {args} "record $cmd {*}\$args"
}
proc pwned {args} { close [open PWNED w]; return "" }
rename exec real_exec
proc exec {args} { close [open PWNED w]; return "" }
set weird "c\"l\\k\[pwned\]\{ \$x\nnext"
proc current_design {} { return design }
proc get_parts {args} { return part }
proc get_property {name obj} {
  switch -- $name { PERIOD {return 20.0} SLACK {return -4.0} NAME {return $obj} STARTPOINT_PIN {return "$obj/start"} ENDPOINT_PIN {return $::weird} DATAPATH_DELAY {return 2.5} default {return 10} }
}
proc get_cells {args} { if {[lsearch -exact $args {IS_PRIMITIVE == 0}] >= 0} { return [list $::weird] }; return [list a b] }
proc get_ports {args} { return [list p1 p2] }
proc get_clocks {args} { return [list $::weird] }
proc get_timing_paths {args} { return [list tp] }
source build/vivado/build.tcl
)tcl";

}  // namespace quarnel::test
