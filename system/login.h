// Port login entries: the getty labels of /etc/ttydefs, the login settings of
// every port device read from /etc/inittab, and the getty and autopush
// entries written for the ports.
#pragma once

// Reads the getty labels of /etc/ttydefs into the label table.
void read_getty_labels();
// Reads the ports' login lines from /etc/inittab into the PortGetty records.
void read_port_getty();
