// The program flags (see flags.h).
#include "system/flags.h"

uint8_t os_variant = 255;
uint8_t package_installed = 0;
uint8_t config_saved = 0;
uint8_t rebuild_needed = 0;
uint8_t installer_mode = 0;

SignalHandler program_interrupt_handler = nullptr;
const char *unfinished_operation = nullptr;
