// Driver requests on a real device of this machine, answered with its own
// ioctls.
#pragma once

// Answers the request command with length bytes of data on the real device
// fd; returns 0 or -1 with errno set (EINVAL for a request it has no answer
// to).
int device_plain_request(int fd, int command, int length, void *data);
