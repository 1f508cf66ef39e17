// ruvadiag metrics [--textfile DIR]: the figures of ruvadiag status for
// every port of the configured boards in the Prometheus text exposition
// format, on standard output or written to DIR/ruvadiag.prom for the node
// exporter's textfile collector.  The file is replaced whole (a temporary
// file in DIR, renamed over it), so that a scrape never sees a part; a link
// or anything but a regular file at the name is refused.
//
// Every family has its # HELP and # TYPE lines; every sample the labels
// board, port (numbers from 1) and device (the node, "ttye11"):
//   ruvadiag_driver_up                        1, or 0 when the driver cannot be reached
//   ruvadiag_port_up                          1 when the port was read, else 0
//   ruvadiag_received_characters_total        counter
//   ruvadiag_transmitted_characters_total     counter
//   ruvadiag_line_errors_total{kind=...}      counter: framing, parity, overrun, break, buffer_overrun
//   ruvadiag_modem_line_changes_total{line=}  counter: cts, dsr, dcd, ri (rings)
//   ruvadiag_input_queue_characters           gauge
//   ruvadiag_output_queue_characters          gauge
//   ruvadiag_modem_line{line=...}             gauge 1 on, 0 off: cts, dsr, dcd, ri, dtr, rts
//   ruvadiag_port_speed_baud            gauge
//   ruvadiag_port_frame_info{frame="8N1"}     gauge 1
//   ruvadiag_port_open_elsewhere              gauge 1 when another process holds the port
// A value the driver did not give has no sample.  The counters are the
// driver's 32-bit counts since it started; one that wraps or starts again
// reads as a counter reset.
//
// Exit status: 0 written, 1 written but a port could not be read, 2 a usage
// error, no board configured, the driver cannot be reached (the output then
// holds ruvadiag_driver_up 0 alone, so that no stale figures stay), or the
// file cannot be written.
#pragma once

#include <string>

struct DiagPort;

// The exposition text of the ports (driver_up false: the driver could not
// be reached, ports not looked at).
std::string format_metrics(const DiagPort *ports, int count, bool driver_up);

// Runs "ruvadiag metrics" with its arguments (argv[0] is "metrics"); returns
// the exit status.
int run_metrics_command(int argc, char **argv);
