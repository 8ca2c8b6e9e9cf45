#include "wall/wall_pictures.h"

#include "control_picture.h"
#include "device_control.h"
#include "veltrane_error.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace {

QString sentence(const char* text) { return QCoreApplication::translate("ScreenWall", text); }

}  // namespace

ScreenPicture read_screen_picture(const QByteArray& file, const QString& name, QSize fit) {
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "PNG");
    const QSize size = reader.size();
    const QString unreadable = sentence("The screenshot of %1 could not be read as a picture.").arg(name);
    if (size.isEmpty()) return {{}, unreadable};
    if (size.width() > kLargestScreenSide || size.height() > kLargestScreenSide)
        return {
            {},
            sentence("The screenshot of %1 is %2 × %3 pixels, more than a device's screen can be (%4 on a side), so it "
                     "is not shown.")
                .arg(name, QString::number(size.width()), QString::number(size.height()), QString::number(kLargestScreenSide))};
    if (!fit.isEmpty()) reader.setScaledSize(size.scaled(fit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull()) return {{}, unreadable};
    return {std::move(image), {}};
}

void run_decoding(std::function<void()> task) {
    // Never destroyed: its threads may still run when the program ends.
    static QThreadPool* const pool = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, kMostDecodes));
        threads->setExpiryTimeout(60'000);
        return threads;
    }();
    pool->start(std::move(task));
}

TileCamera::TileCamera(const veltrane::SdkTools& tools, QString name, QString serial)
    : tools_(tools), name_(std::move(name)), serial_(std::move(serial)) {
    inbox_.moveToThread(this);
    start();
}

TileCamera::~TileCamera() {
    interruptor_.interrupt();
    quit();
    wait();
}

void TileCamera::run() {
    veltrane::Interruptor::Scope scope(&interruptor_);
    exec();
    // Those asked for after the end fail at once, as interrupted.
    QCoreApplication::sendPostedEvents(&inbox_);
    control_.reset();
}

void TileCamera::take(QSize fit, std::function<void(const Shot&)> done) {
    QMetaObject::invokeMethod(
        &inbox_, [this, fit, done = std::move(done)] { shoot(fit, done); }, Qt::QueuedConnection);
}

void TileCamera::shoot(QSize fit, const std::function<void(const Shot&)>& done) {
    veltrane::DeviceControl::Frame frame;
    QString path;
    try {
        if (!control_) control_ = std::make_unique<veltrane::DeviceControl>(tools_, name_, serial_);
        path = control_->through_service() ? sentence("Live through its control service.") : control_->adb_reason();
        frame = control_->screenshot(fit);
    } catch (const veltrane::VeltraneError& error) {
        // The next picture looks for the service afresh: the emulator may
        // have been started again, with another token.
        control_.reset();
        return done(Shot{{}, error.message(), path, 0});
    }
    // An emulator still starting may offer its service later.
    if (!control_->through_service()) control_.reset();
    if (frame.raw) {
        QImage image = veltrane::control::picture(*frame.raw);
        if (image.isNull())
            return done(Shot{{}, sentence("%1 sent no picture of its screen; its display may be off.").arg(name_), path, 0});
        if (image.width() > fit.width() || image.height() > fit.height())
            image = image.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return done(Shot{std::move(image), {}, path, frame.raw->pixels.size()});
    }
    run_decoding([png = std::move(frame.png), name = name_, fit, path, done] {
        ScreenPicture picture = read_screen_picture(png, name, fit);
        done(Shot{std::move(picture.image), picture.failure, path, png.size()});
    });
}
