#include "memory_room.h"

#include <algorithm>

namespace veltrane {

bool memory_covers(double free_mb, qint64 ram_mb, qint64 margin_mb) { return free_mb >= double(ram_mb + margin_mb); }

// Once settled, an emulator shows in the free memory with its RAM and its
// own share, which the margin stands for.
qint64 held_by_start_mb(qint64 ram_mb, qint64 margin_mb) { return ram_mb + margin_mb; }

MemoryRoom memory_room(double free_mb, qint64 ram_mb, qint64 margin_mb) {
    MemoryRoom room{0, std::max(0.0, free_mb)};
    const qint64 held = held_by_start_mb(ram_mb, margin_mb);
    if (held <= 0) return room;
    while (memory_covers(room.left_mb, ram_mb, margin_mb)) {
        ++room.more;
        room.left_mb -= double(held);
    }
    return room;
}

}  // namespace veltrane
