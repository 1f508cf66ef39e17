// Test hosts: a fixture that lays out a simulated host in a temporary
// directory, boots it on request and always halts and removes it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/tree/kernel.h"

class HostTest : public ::testing::Test {
protected:
    std::string base;  // the temporary directory
    std::string dir;   // the host tree inside it
    std::string apps;  // a stand-in for the build's app directory

    void SetUp() override;
    void TearDown() override;

    // Lays out the host (installed or not); fails the test when it cannot.
    void create(bool installed);
    // Configures boards, builds the kernel and boots; fails the test when it cannot.
    void configure_and_boot(const Tunables &t);
    // Lays out an installed host whose machine file is text, configures
    // board 1 and boots; fails the test when it cannot.
    void boot_with_machine(const std::string &text);
    // Boots the host (the driver watches this process).  Returns the status.
    int boot();
    // Halts the host as ruvahost halt does.  Returns the status.
    int halt();
    // Runs an installed idtool with RUVA_ROOT set, from cwd; its output
    // (standard output and error) goes into out.  Returns the exit status.
    int tool(const std::string &name, const std::vector<std::string> &args, const std::string &cwd, std::string &out);
    // A path inside the host tree.
    std::string at(const std::string &rel) const;
};

// Tunables with an ISA Q7A8 board in slot 1 where the default machine has one.
Tunables isa_slot1();

// Reads until n bytes came or ms passed.
std::string read_for(int fd, size_t n, int ms);

// Writes all of text.
void write_all(int fd, const std::string &text);

// The process id of the running driver of the host, 0 when none runs.
int driver_pid(const std::string &dir);

// True once the process is gone (or a zombie) within ms.
bool process_ends(int pid, int ms);
