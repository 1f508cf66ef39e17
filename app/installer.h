// The installation utility: run once by the super-user from the unpacked
// driver package, it copies the administration utility to /usr/bin (and, on
// an update, the driver object and the utility into the package directory),
// runs the basic configuration screen, registers the driver package and
// offers the kernel rebuild.  It has no main menu; the sequence runs once.
//
// The package it expects: "ruvaadm" in the directory it is started from, the
// unpacked package directory /tmp/ruva/q7a8 with Driver.o, and a second copy
// of ruvaadm in /tmp/ruva.  Before anything is drawn or changed every one of
// these is looked for; a missing one ends the program with status 1, and so
// does one that (with the directories holding them) belongs to another user
// or can be written by group or others: what is copied into the system from
// /tmp must be what root unpacked.
//
// Interrupts: signals 0 to 15 show the notice "SIGNAL: any key to continue,
// DEL to abort program."; a second signal during that notice aborts the
// installation, which removes the driver package (remove_driver) and ends
// with status 1.
#pragma once

#include <cstdint>
#include <string>

// The program's exit status: 0, or 1 after an abort or a failed step.
extern int32_t exit_status;

// The unpacked package directory (a host path).
extern const char INSTALL_PACKAGE_DIR[];

// Copies the file at source to target (both host paths; a relative one is
// relative to the current directory), the target replaced whole and given
// the source's permission bits.  Returns 0,
// or -1 when the source is no readable regular file or the target cannot be
// replaced (it is then left as it was).
int copy_package_file(const std::string &source, const std::string &target);

// Looks for the package's files and checks that only the running user can
// change them and their directories; prints what is wrong on standard
// output.  Returns 0 when all is well, -1 otherwise.
int check_package_files();

// The installer's interrupt handler for signals 0 to 15.
void installer_interrupt_handler(int sig);

// Removes the driver package with remove_driver, sets exit_status to 1 and
// ends through installer_exit.
[[noreturn]] void installer_abort();

// Restores the terminal, frees the work buffer, removes the temporary files
// and ends the program with exit_status.
[[noreturn]] void installer_exit();

// The installer's whole run: root check, start-up, copies, basic
// configuration, registration, rebuild question, exit.
[[noreturn]] void ruvainst_main();
