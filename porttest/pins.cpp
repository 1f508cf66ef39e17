// The signal-pin phase's steps on the ports' lines.
#include "porttest/pins.h"

#include <sys/select.h>

#include "platform/device.h"

// Drives modem outputs in steps and reads the inputs that follow. Both probing functions save each
// port's outputs, set all ports before one shared wait, read only after it, and put the saved
// outputs back at the end. One records the inputs of each step; the other spells each port's
// position in DTR to recognise it at a held port.
const int pin_step_outputs[PIN_STEPS] = {MODEM_DTR | MODEM_RTS, MODEM_DTR, MODEM_RTS};

namespace {

// Waits ms milliseconds.
void settle(int ms)
{
    // Without descriptors select only sleeps; ms must stay below 1000, as it all goes into the
    // microseconds field.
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
        // A port whose outputs cannot be read has nothing to put back, so it is never driven and
        // its lines stay 0.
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

// Finds the far ends of held ports among the run's ports.
int pins_find_partners(const int fds[], int count, const int held[], int nheld, int partner[])
{
    int32_t saved[PIN_PORTS_MAX];
    bool known[PIN_PORTS_MAX];
    if (count > PIN_PORTS_MAX)
        count = PIN_PORTS_MAX;
    int bits = 0;
    // Bits needed for the highest position: 5 ports need 3, so the steps run from 0 to 4.
    while ((1 << bits) < count)
        bits++;
    for (int j = 0; j < nheld; j++)
        partner[j] = 0;
    bool off[PIN_PORTS_MAX] = {}, on[PIN_PORTS_MAX] = {};
    for (int i = 0; i < count; i++) {
        saved[i] = 0;
        known[i] = fds[i] >= 0 && device_request(fds[i], REQ_MODEM_OUT, 2, sizeof saved[i], &saved[i]) >= 0;
    }
    // Step 0 all off, steps 1 to bits the position's bits, the last all on.
    for (int s = 0; s <= bits + 1; s++) {
        for (int i = 0; i < count; i++) {
            // Position 5 (binary 101) raises DTR in steps 1 and 3 but not 2; a held port following
            // it collects 1 + 4 = 5.
            bool dtr = s == bits + 1 || (s > 0 && (i >> (s - 1) & 1) != 0);
            int32_t out = (saved[i] & MODEM_RTS) | (dtr ? MODEM_DTR : 0);
            if (known[i])
                device_request(fds[i], REQ_SET_MODEM_OUT, 2, sizeof out, &out);
        }
        settle(PIN_SETTLE_MS);
        for (int j = 0; j < nheld && j < PIN_PORTS_MAX; j++) {
            int32_t in = 0;
            bool dsr =
                held[j] >= 0 && device_request(held[j], REQ_LINE_STATUS, 2, sizeof in, &in) >= 0 && (in & PIN_DSR) != 0;
            if (s == 0)
                off[j] = dsr;
            else if (s == bits + 1)
                on[j] = dsr;
            else if (dsr)
                partner[j] |= 1 << (s - 1);
        }
    }
    for (int i = 0; i < count; i++)
        if (known[i])
            device_request(fds[i], REQ_SET_MODEM_OUT, 2, sizeof saved[i], &saved[i]);
    int found = 0;
    for (int j = 0; j < nheld && j < PIN_PORTS_MAX; j++) {
        // Position 0 stays off through the bit steps, as a dead line does; only the all-on step
        // tells them apart. A DSR already on at step 0 is refused, and so is a code beyond the
        // ports, such as 6 with 5 ports.
        bool follows = !off[j] && on[j] && partner[j] < count && known[partner[j]];
        if (!follows)
            partner[j] = -1;
        found += follows;
    }
    return found;
}
