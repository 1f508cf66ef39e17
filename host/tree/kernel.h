// Kernel image: what the simulated host's kernel holds.
//
// The kernel image DIR/stand/unix is an executable built by idbuild from the
// generated configuration table (cf.d/conf.c), the packages' space.c files and
// their Driver.o.  Run, it prints the configuration it was built with, one
// item a line:
//     kernel 1
//     device NAME MAJOR PREFIX         every configured driver
//     vector NAME VECTOR ITYPE IPL     every interrupt of a System line
//     q7a8_TUNABLE V1 V2 ...            the q7a8 driver's tunables, as the
//                                       compiled space.c holds them
// The tunables are printed by Driver.o itself, so they are what the C compiler
// made of space.c.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/device_requests.h"

// The q7a8 driver's tunables (the arrays of space.c).
struct Tunables {
    uint16_t baseAddr[DRIVER_BOARDS];
    int32_t irq[DRIVER_BOARDS];
    uint8_t RTSCTSflow[DRIVER_PORTS];
    uint16_t BusNum[DRIVER_BOARDS];
    uint16_t DevNum[DRIVER_BOARDS];
    uint16_t boardType[DRIVER_BOARDS];
    uint8_t HighBaudrate[DRIVER_BOARDS];
    uint8_t RxFifo[DRIVER_PORTS];
    uint8_t TxFifo[DRIVER_PORTS];
};

struct KernelVector {
    std::string device;
    int vector;
    int itype;
    int ipl;
};

struct KernelInfo {
    bool has_q7a8;   // the q7a8 driver is configured in the kernel
    int q7a8_major;  // its character major number
    std::vector<KernelVector> vectors;
    Tunables tunables;
};

// The tunables of a fresh configuration (no board, high band, FIFO 3 and 16).
Tunables default_tunables();

// The text of space.c for the tunables, in the layout the programs write.
std::string space_c_text(const Tunables &t);

// Runs the kernel image and reads what it holds.  Returns 0, or -1 with a
// message in err when the image is missing, fails or prints nonsense, or
// when stop_fd (if given) becomes readable first.
int read_kernel(const std::string &image, KernelInfo &info, std::string &err, int stop_fd = -1);

// Parses the output of a kernel image.  Returns 0 or -1 with err set.
int parse_kernel_output(const std::string &text, KernelInfo &info, std::string &err);

// Number of ports a board of the type has (2, 4 or 8).
int board_port_count(int type);

// True for the PCI board types.
bool board_type_is_pci(int type);
