// Slots of the stand-in's event loop: what each descriptor in the loop is
// (the signal descriptor, the control socket, the inotify descriptor, a
// control client or an endpoint), carried in the epoll data.
#pragma once

#include <cstdint>
#include <sys/epoll.h>

// What a slot of the event loop is.
enum class SlotKind : uint8_t { signal, listen, inotify, client, endpoint };

// A slot of the event loop: its kind and which client or endpoint.
struct LoopSlot {
    SlotKind kind;
    int index;
};

// The epoll data of a loop slot.
epoll_data_t slot_data(LoopSlot s);

// The loop slot of epoll data.
LoopSlot slot_of(epoll_data_t d);

// Adds a descriptor to the loop.
void loop_add(int fd, LoopSlot s, uint32_t events);
