// Slots of the event loop and their epoll data.
#include "host/q7a8d/loop_slot.h"

#include "host/q7a8d/driver_state.h"

// The epoll data of a loop slot.
epoll_data_t slot_data(LoopSlot s)
{
    epoll_data_t d;
    d.u64 = (static_cast<uint64_t>(static_cast<uint8_t>(s.kind)) << 32) | static_cast<uint32_t>(s.index);
    return d;
}

// The loop slot of epoll data.
LoopSlot slot_of(epoll_data_t d)
{
    return LoopSlot{static_cast<SlotKind>(static_cast<uint8_t>(d.u64 >> 32)),
                    static_cast<int>(static_cast<uint32_t>(d.u64))};
}

// Adds a descriptor to the loop.
void loop_add(int fd, LoopSlot s, uint32_t events)
{
    struct epoll_event ev {};
    ev.events = events;
    ev.data = slot_data(s);
    epoll_ctl(drv.epoll_fd, EPOLL_CTL_ADD, fd, &ev);
}
