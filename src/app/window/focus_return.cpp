/*
 * Notes the focus twice as a command becomes pending, relying on Qt running slots in the order
 * they were connected: the constructor's slot fills place_ before the locks act, the one from
 * follow_locks() fills moved_to_ after them.
 */
#include "window/focus_return.h"

#include "base/job_runner.h"

#include <QWidget>

namespace {

bool takes_focus(const QWidget* widget) {
    return widget && widget->isEnabled() && widget->isVisible() && widget->focusPolicy() != Qt::NoFocus;
}

}  // namespace

FocusReturn::FocusReturn(QWidget& window, JobRunner& jobs) : QObject(&window), window_(window), jobs_(jobs) {
    connect(&jobs_, &JobRunner::command_pending_changed, this, &FocusReturn::command_pending);
}

void FocusReturn::follow_locks() {
    connect(&jobs_, &JobRunner::command_pending_changed, this, [this](bool pending) {
        if (pending) moved_to_ = window_.focusWidget();
    });
    // After the command's completion, which may ask something of its own.
    connect(&jobs_, &JobRunner::finished, this, &FocusReturn::command_ended);
}

void FocusReturn::command_pending(bool pending) {
    if (pending) place_ = window_.focusWidget();
}

void FocusReturn::cancelled() {
    QWidget* target = takes_focus(place_) ? place_.data() : moved_to_.data();
    if (!takes_focus(target)) return;
    target->setFocus(Qt::OtherFocusReason);
    // Recorded as the command's own move, or command_ended() would take it for the user's.
    moved_to_ = target;
}

void FocusReturn::command_ended() {
    if (jobs_.command_pending() || !place_) return;
    // Focus anywhere but on moved_to_ means the user moved it, so it stays there.
    if (window_.focusWidget() == moved_to_ && takes_focus(place_)) place_->setFocus(Qt::OtherFocusReason);
    place_ = moved_to_ = nullptr;
}
