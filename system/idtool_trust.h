// The idtools a root run may start: before a registration, a removal or a
// rebuild runs any of them, each is checked as a root run checks every
// program it starts (platform/trusted_path.h), so that a host tree another
// user could change runs nothing of that user's as root and the operation
// is not begun.
#pragma once

// The two lines that tell which idtool was refused and which file failed
// the check (host paths where the file lies inside the host).
struct IdtoolRefusal {
    char program[96];  // "Not run: /etc/conf/bin/idinstall is not root's alone !"
    char cause[128];   // "/etc/conf/bin: owned by user 1001"
};

// Checks the idtools named (plain names in the host's /etc/conf/bin, the
// list ended by a null pointer).  Returns 0 when all may run, -1 with
// *refusal set for the first that may not.
int check_idtools(const char *const *names, IdtoolRefusal *refusal);

// Sets *refusal for the program (a path of this machine) a command refused
// last (last_untrusted_program).
void untrusted_command_refusal(const char *program, IdtoolRefusal *refusal);
