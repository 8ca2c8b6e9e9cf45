#include "interruptor.h"

#include "veltrane_error.h"

namespace veltrane {

namespace {

thread_local Interruptor* current_interruptor = nullptr;

}  // namespace

void Interruptor::interrupt() {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    for (const auto& [key, wake] : wakes_) wake();
}

bool Interruptor::interrupted() const {
    std::lock_guard lock(mutex_);
    return interrupted_;
}

void Interruptor::check() const {
    if (interrupted()) throw VeltraneError::cancelled();
}

Interruptor* Interruptor::current() { return current_interruptor; }

Interruptor::Scope::Scope(Interruptor* interruptor) : previous_(current_interruptor) { current_interruptor = interruptor; }

Interruptor::Scope::~Scope() { current_interruptor = previous_; }

Interruptor::Wake::Wake(std::function<void()> wake) : interruptor_(current_interruptor) {
    if (!interruptor_) return;
    std::lock_guard lock(interruptor_->mutex_);
    if (interruptor_->interrupted_) {
        wake();
        interruptor_ = nullptr;
        return;
    }
    key_ = interruptor_->next_key_++;
    interruptor_->wakes_.emplace(key_, std::move(wake));
}

Interruptor::Wake::~Wake() {
    if (!interruptor_) return;
    std::lock_guard lock(interruptor_->mutex_);
    interruptor_->wakes_.erase(key_);
}

void check_interrupted() {
    if (const Interruptor* interruptor = Interruptor::current()) interruptor->check();
}

}  // namespace veltrane
