// The opener's rule for memory: an emulator may start while the free
// memory covers its RAM plus the margin to spare, and each start under way
// holds that much until it has settled into the free memory.
#pragma once

#include <QtGlobal>

namespace veltrane {

// Whether the free memory, already less what the starts under way hold,
// covers the RAM plus the margin.
bool memory_covers(double free_mb, qint64 ram_mb, qint64 margin_mb);
// What a start holds until it has settled.
qint64 held_by_start_mb(qint64 ram_mb, qint64 margin_mb);

// How many more emulators of that RAM the rule lets start one after
// another in `free_mb`, and the memory left after them.
struct MemoryRoom {
    qint64 more = 0;
    double left_mb = 0;
};
MemoryRoom memory_room(double free_mb, qint64 ram_mb, qint64 margin_mb);

}  // namespace veltrane
