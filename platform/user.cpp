/*
 * Wraps geteuid, which cannot fail, so callers need no uid_t.
 */
#include "platform/user.h"

#include <unistd.h>

int effective_uid()
{
    return static_cast<int>(geteuid());
}
