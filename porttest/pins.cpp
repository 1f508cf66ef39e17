// The signal-pin phase's steps on the ports' lines.
#include "porttest/pins.h"

#include <sys/select.h>

#include "platform/device.h"

const int pin_step_outputs[PIN_STEPS] = {MODEM_DTR | MODEM_RTS, MODEM_DTR, MODEM_RTS};

namespace {

// Waits ms milliseconds.
void settle(int ms)
{
    struct timeval wait = {0, ms * 1000};
    select(0, nullptr, nullptr, nullptr, &wait);
}

}  // namespace

// Takes the steps on the ports.
int pins_probe(const int fds[], int count, uint8_t lines[][PIN_STEPS], bool probed[])
{
    int32_t saved[PIN_PORTS_MAX];
    bool *known = probed;
    int any = 0;
    if (count > PIN_PORTS_MAX)
        count = PIN_PORTS_MAX;
    for (int i = 0; i < count; i++) {
        for (int s = 0; s < PIN_STEPS; s++)
            lines[i][s] = 0;
        saved[i] = 0;
        known[i] = fds[i] >= 0 && device_request(fds[i], REQ_MODEM_OUT, 2, sizeof saved[i], &saved[i]) >= 0;
        any += known[i];
    }
    if (any == 0)
        return 0;
    for (int s = 0; s < PIN_STEPS; s++) {
        for (int i = 0; i < count; i++) {
            int32_t out = pin_step_outputs[s];
            if (known[i])
                device_request(fds[i], REQ_SET_MODEM_OUT, 2, sizeof out, &out);
        }
        settle(PIN_SETTLE_MS);
        for (int i = 0; i < count; i++) {
            int32_t in = 0;
            if (known[i] && device_request(fds[i], REQ_LINE_STATUS, 2, sizeof in, &in) >= 0)
                lines[i][s] = static_cast<uint8_t>(in & (PIN_CTS | PIN_DSR | PIN_DCD));
        }
    }
    for (int i = 0; i < count; i++)
        if (known[i])
            device_request(fds[i], REQ_SET_MODEM_OUT, 2, sizeof saved[i], &saved[i]);
    return any;
}
