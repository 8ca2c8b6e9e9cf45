/*
 * Calls the emulator's control service through one QNetworkAccessManager. The plain calls share a
 * path: encode the message, let call() post it and wait in a local event loop for one answer, then
 * decode that through decoded(), which adds the device and method to a decoding error. call()
 * turns an interruption, bad framing, a timeout and a refusal into VeltraneError.
 * stream_screenshots() posts in the same way but hands the reply to a ScreenStream without
 * waiting. The manager belongs to the thread that made the object, so calls have to be made there.
 */
#include "control_service.h"

#include "control_call.h"
#include "grpc_frames.h"
#include "interruptor.h"
#include "screen_stream.h"
#include "veltrane_error.h"

#include <QAbstractNetworkCache>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimer>

#include <atomic>

namespace veltrane {

namespace {

// Qt takes a gRPC answer's trailers as a second set of headers, and asks
// then to begin caching what it has already passed on, which it refuses
// with a line on standard error for every answer. A cache of the manager's
// own, already begun at the headers and keeping nothing, leaves it nothing
// to refuse.
class NothingKept : public QAbstractNetworkCache {
public:
    explicit NothingKept(QObject* parent) : QAbstractNetworkCache(parent) {}
    QNetworkCacheMetaData metaData(const QUrl&) override { return {}; }
    void updateMetaData(const QNetworkCacheMetaData&) override {}
    QIODevice* data(const QUrl&) override { return nullptr; }
    bool remove(const QUrl&) override { return false; }
    qint64 cacheSize() const override { return 0; }
    QIODevice* prepare(const QNetworkCacheMetaData&) override { return nullptr; }
    void insert(QIODevice*) override {}
    void clear() override {}
};

const QString kGetStatus = QStringLiteral("getStatus");
const QString kGetScreenshot = QStringLiteral("getScreenshot");

}  // namespace

// Nothing is sent here: a wrong port or token shows at the first call.
ControlService::ControlService(QString device, int port, std::optional<ControlToken> token)
    : device_(std::move(device)), port_(port), token_(std::move(token)), manager_(std::make_unique<QNetworkAccessManager>()) {
    // A loopback peer: no proxy of the application's applies, nor is one looked up.
    manager_->setProxy(QNetworkProxy::NoProxy);
    manager_->setCache(new NothingKept(manager_.get()));
}

// unique_ptr needs the complete QNetworkAccessManager to delete it, which this file includes.
ControlService::~ControlService() = default;

QByteArray ControlService::call(const QString& method, const QByteArray& request, int time_limit, qsizetype largest) {
    check_interrupted();
    // Declared before the loop and so destroyed after it: by the time the reply goes, the
    // connections bound to the loop, whose lambdas use these locals, are gone.
    std::unique_ptr<QNetworkReply> reply(
        manager_->post(control_call::request(port_, method, token_), grpc_frames::frame(request)));
    grpc_frames::FrameReader reader(control_call::peer(device_), largest);
    std::optional<QByteArray> answer;
    std::optional<QString> malformed;
    bool timed_out = false;
    std::atomic_bool interrupted = false;

    // While it waits, the loop handles the thread's other events too, so other slots can run in
    // the middle of a call and must not destroy this object.
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        // An exception must not leave a slot through Qt's signal code. Its text is kept, the abort
        // ends the loop, and it is thrown again afterwards.
        try {
            reader.feed(reply->readAll());
            // One chunk can hold part of a frame or several, so messages are taken until no whole
            // one is left.
            while (auto message = reader.next()) {
                if (answer)
                    throw VeltraneError(tr("%1 sent more than one answer to %2.").arg(control_call::peer(device_), method));
                answer = std::move(message);
            }
        } catch (const VeltraneError& error) {
            malformed = error.message();
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timed_out = true;
        reply->abort();
    });
    // The limit covers the whole call and is not started anew when data arrives.
    deadline.start(std::chrono::seconds(time_limit));
    {
        // Cancel from another thread only posts the abort to this one.
        Interruptor::Wake wake([&] {
            interrupted = true;
            QMetaObject::invokeMethod(
                &loop, [&] { reply->abort(); }, Qt::QueuedConnection);
        });
        // Had the reply finished already, its quit() would have come before exec() and the loop
        // would wait for an end that is past.
        if (!reply->isFinished()) loop.exec();
    }
    // An abort from here also makes the reply end in a network error. These three reasons are
    // therefore looked at first, or check_finished() would report that error in their place.
    if (interrupted) throw VeltraneError::cancelled();
    if (malformed) throw VeltraneError(*malformed);
    if (timed_out)
        throw VeltraneError(
            tr("The control service of %1 did not answer %2 within %3 seconds.").arg(device_, method).arg(time_limit));
    control_call::check_finished(*reply, device_, method);
    // The service's refusal is told before a missing or cut-off message, which would only be its
    // consequence.
    reader.finish();
    if (!answer) throw VeltraneError(tr("The control service of %1 ended %2 without an answer.").arg(device_, method));
    return *answer;
}

// call() runs as an argument, before the try, so its errors pass unchanged and only those of
// `decode` are wrapped. For decode_empty the deduced return type is void, which `return
// decode(message)` allows.
template <typename Decode>
static auto decoded(const QString& device, const QString& method, const QByteArray& message, Decode decode) {
    try {
        return decode(message);
    } catch (const VeltraneError& error) {
        throw VeltraneError(ControlService::tr("The control service of %1 sent a malformed answer to %2. %3")
                                .arg(device, method, error.message()));
    }
}

control::EmulatorStatus ControlService::status(int time_limit, qsizetype largest) {
    return decoded(device_, kGetStatus, call(kGetStatus, {}, time_limit, largest), control::decode_status);
}

control::Image ControlService::screenshot(const control::ImageFormat& format, int time_limit, qsizetype largest) {
    return decoded(device_, kGetScreenshot, call(kGetScreenshot, control::encode(format), time_limit, largest),
                   control::decode_image);
}

void ControlService::send_touch(const control::TouchEvent& event, int time_limit, qsizetype largest) {
    const QString method = QStringLiteral("sendTouch");
    // The answer carries nothing to return, but decoding it still refuses malformed bytes.
    decoded(device_, method, call(method, control::encode(event), time_limit, largest), control::decode_empty);
}

void ControlService::send_key(const control::KeyboardEvent& event, int time_limit, qsizetype largest) {
    const QString method = QStringLiteral("sendKey");
    decoded(device_, method, call(method, control::encode(event), time_limit, largest), control::decode_empty);
}

void ControlService::set_clipboard(const control::ClipData& clip, int time_limit, qsizetype largest) {
    const QString method = QStringLiteral("setClipboard");
    decoded(device_, method, call(method, control::encode(clip), time_limit, largest), control::decode_empty);
}

void ControlService::set_gps(const control::GpsState& state, int time_limit, qsizetype largest) {
    const QString method = QStringLiteral("setGps");
    decoded(device_, method, call(method, control::encode(state), time_limit, largest), control::decode_empty);
}

// Returns as soon as the request is posted, so a refusal by the service cannot show here; both
// limits are only passed on to the stream.
std::unique_ptr<ScreenStream> ControlService::stream_screenshots(const control::ImageFormat& format, int time_limit,
                                                                 qsizetype largest) {
    const QString method = QStringLiteral("streamScreenshot");
    QNetworkReply* reply =
        manager_->post(control_call::request(port_, method, token_), grpc_frames::frame(control::encode(format)));
    return std::make_unique<ScreenStream>(reply, device_, time_limit, largest);
}

}  // namespace veltrane
