/*
 * Buffers steps as text lines, timing them from the first step added, not from start(), so the
 * opening pause is left out.
 */
#include "wall/recorder.h"

void Recorder::start() {
    lines_.clear();
    begun_ = false;
    clock_.start();
}

void Recorder::add(veltrane::InputStep step) {
    if (!recording()) return;
    if (!std::exchange(begun_, true)) clock_.restart();
    step.at_ms = clock_.elapsed();
    lines_ += veltrane::recording_line(step);
}

QByteArray Recorder::finish() {
    clock_.invalidate();
    return std::exchange(lines_, {});
}
