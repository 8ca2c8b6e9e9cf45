// The large view's input as a recording: each step with its time since the
// first, where it lands relative to the screen, one JSON object a line.
#pragma once

#include "input_steps.h"

#include <QByteArray>
#include <QElapsedTimer>

class Recorder {
public:
    void start();
    bool recording() const { return clock_.isValid(); }
    // Kept while recording.
    void add(veltrane::InputStep step);
    // The recording's lines; recording stops.
    QByteArray finish();

private:
    QElapsedTimer clock_;  // from the first step
    QByteArray lines_;
    bool begun_ = false;
};
