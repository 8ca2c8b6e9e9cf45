// Devices' pictures for the wall and its large view. A tile's camera keeps
// the device's DeviceControl on a thread of its own while the device runs:
// through the control service its pictures come as raw pixels at the
// tile's size, nothing to decode. Through adb they come as PNG files, read
// the header first, so that a picture larger than a device's screen can be
// (a few KB of PNG can claim a gigabyte of pixels) is refused unread, then
// decoded at the size it is shown, on a few threads of their own, so that a
// fleet's pictures never take every core.
#pragma once

#include "interruptor.h"
#include "sdk_tools.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

namespace veltrane {
class DeviceControl;
}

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

// One device's pictures, taken one at a time on the camera's own thread,
// which keeps its DeviceControl: the service's calls turn that thread's
// events while they wait, so they never run on the window's.
class TileCamera : public QThread {
public:
    struct Shot {
        QImage image;     // fitted in the size asked; null when there was none
        QString failure;  // then the sentence that says why
        QString path;     // how the picture came, as a sentence
        qint64 bytes = 0;
    };

    TileCamera(const veltrane::SdkTools& tools, QString name, QString serial);
    // Cuts short the call under way; every picture asked for is answered.
    ~TileCamera() override;

    const QString& serial() const { return serial_; }
    // A picture fitting in `fit`; `done` is called on another thread.
    void take(QSize fit, std::function<void(const Shot&)> done);

protected:
    void run() override;

private:
    void shoot(QSize fit, const std::function<void(const Shot&)>& done);

    const veltrane::SdkTools tools_;
    const QString name_, serial_;
    veltrane::Interruptor interruptor_;
    QObject inbox_;  // lives on the camera's thread: requests are posted to it
    std::unique_ptr<veltrane::DeviceControl> control_;
};
