// Reading the PNG files of devices' screens for the wall and its large
// view: the header first, so that a picture larger than a device's screen
// can be (a few KB of PNG can claim a gigabyte of pixels) is refused
// unread, then decoded at the size it is shown, on a few threads of their
// own, so that a fleet's pictures never take every core.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// No device's screen has more pixels than this on a side.
inline constexpr int kLargestScreenSide = 4096;
// Pictures decoded at once, at most; no more than the machine's cores.
inline constexpr int kMostDecodes = 2;

struct ScreenPicture {
    QImage image;     // null when it was not read
    QString failure;  // then the sentence that says why
};

// `name`'s screenshot `file`, decoded to fit in `fit` keeping its shape,
// or whole when `fit` is empty.
ScreenPicture read_screen_picture(const QByteArray& file, const QString& name, QSize fit = {});

// Runs `task` on the decoding threads; tasks beyond kMostDecodes (or the
// machine's cores) wait their turn.
void run_decoding(std::function<void()> task);
