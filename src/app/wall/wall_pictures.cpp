#include "wall/wall_pictures.h"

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
