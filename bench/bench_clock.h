// Wall-clock time of one action, for the benchmarks.
#pragma once

#include <QElapsedTimer>

#include <functional>

inline double seconds_for(const std::function<void()>& action) {
    QElapsedTimer clock;
    clock.start();
    action();
    return double(clock.nsecsElapsed()) / 1e9;
}
