#include "events.h"

Events::Events(QObject* parent) : QObject(parent) {
    qRegisterMetaType<Completion>();
    qRegisterMetaType<veltrane::SetupProgress>();
}

void JobLink::detach() {
    std::lock_guard lock(mutex_);
    events_ = nullptr;
}

void JobLink::status(const QString& text) {
    std::lock_guard lock(mutex_);
    if (events_) emit events_->status(text);
}

void JobLink::setup_progress(const veltrane::SetupProgress& progress) {
    std::lock_guard lock(mutex_);
    if (events_) emit events_->setup_progress(progress);
}

void JobLink::finished(const Completion& completion) {
    std::lock_guard lock(mutex_);
    if (events_) emit events_->finished(completion);
}

void JobLink::failed(const QString& error) {
    std::lock_guard lock(mutex_);
    if (events_) emit events_->failed(error);
}
