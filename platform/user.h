// The effective user id of the running program, read each time it is asked for.
#pragma once

int effective_uid();
