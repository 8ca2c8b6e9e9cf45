// Signals through which a job thread reaches the window thread.
#pragma once

#include "setup_progress.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

// A job's callback already bound to the job's result; run on the window thread.
using Completion = std::function<void()>;
Q_DECLARE_METATYPE(Completion)

class Events : public QObject {
    Q_OBJECT
public:
    explicit Events(QObject* parent = nullptr);

signals:
    void status(const QString& text);
    void setup_progress(const veltrane::SetupProgress& progress);
    void finished(const Completion& completion);
    void failed(const QString& error);
};

// What a job thread holds instead of the window: it may outlive the window,
// in which case whatever the job still reports is dropped.
class JobLink {
public:
    explicit JobLink(Events* events) : events_(events) {}
    void detach();
    void status(const QString& text);
    void setup_progress(const veltrane::SetupProgress& progress);
    void finished(const Completion& completion);
    void failed(const QString& error);

private:
    std::mutex mutex_;
    Events* events_;
};
