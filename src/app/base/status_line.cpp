#include "base/status_line.h"

#include "base/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTime>

StatusLine::StatusLine(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("status_line"));
    // One line whatever it says, so that nothing above it moves: the message
    // and the notice are cut to their room, their tooltips hold them whole,
    // and Cancel's room is kept while it is hidden.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    message_ = new ElidedLabel(tr("Click Install Android components to get started."));
    message_->setObjectName(QStringLiteral("status"));
    message_->setAccessibleName(tr("Status"));
    layout->addWidget(message_, 1);
    notice_ = new ElidedLabel;
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setAccessibleName(tr("Notice"));
    notice_->hide();
    layout->addWidget(notice_, 1);
    stop_button_ = new QPushButton(tr("Cancel"));
    stop_button_->setObjectName(QStringLiteral("cancel_button"));
    stop_button_->setToolTip(tr("Stop after the current step"));
    QSizePolicy room = stop_button_->sizePolicy();
    room.setRetainSizeWhenHidden(true);
    stop_button_->setSizePolicy(room);
    stop_button_->hide();
    connect(stop_button_, &QPushButton::clicked, this, [this] {
        const bool focused = window()->focusWidget() == stop_button_;
        stop_button_->setEnabled(false);
        show(tr("Stopping after the current step…"));
        emit stop_requested();
        if (focused) emit focus_released();
    });
    layout->addWidget(stop_button_, 0, Qt::AlignTop);
    refreshed_ = new QLabel;
    refreshed_->setObjectName(QStringLiteral("refreshed_at"));
    refreshed_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    refreshed_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A refresh's failure is a sentence; it shares the line with the message.
    refreshed_->setMaximumWidth(420);
    layout->addWidget(refreshed_, 0, Qt::AlignRight | Qt::AlignTop);
}

QString StatusLine::text() const { return message_->text(); }

void StatusLine::show(const QString& text) { set(text, Tone::Done); }

void StatusLine::show_error(const QString& text) { set(text, Tone::Error); }

void StatusLine::show_warning(const QString& text) { set(text, Tone::Warning); }

void StatusLine::show_notice(const QString& text) {
    if (text == notice_->text()) return;
    notice_->setText(text);
    notice_->setVisible(!text.isEmpty());
    if (!text.isEmpty()) emit shown(text);
}

QString StatusLine::notice() const { return notice_->text(); }

void StatusLine::show_refreshing(const QString& text) { set_refreshed(text, false); }

void StatusLine::show_refreshed(const QString& found) {
    set_refreshed(tr("Refreshed at %1 · %2").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), found), false);
}

void StatusLine::show_refresh_error(const QString& text) { set_refreshed(text, true); }

// The refresh's progress and time keep to one line: beside a wrapping
// message, a wrapping label is squeezed to a few words a line. Its failure is
// a sentence, and wraps.
void StatusLine::set_refreshed(const QString& text, bool error) {
    mark(refreshed_, "error", error);
    refreshed_->setWordWrap(error);
    refreshed_->setText(text);
}

void StatusLine::offer_stop(bool offered) {
    if (!offered && window()->focusWidget() == stop_button_) emit focus_released();
    stop_button_->setEnabled(true);
    stop_button_->setVisible(offered);
}

void StatusLine::set(const QString& text, Tone tone) {
    error_ = tone == Tone::Error;
    message_->setText(text);
    mark(message_, "error", error_);
    mark(message_, "warning", tone == Tone::Warning);
    emit shown(text);
}

// The style sheet colours a label by its properties.
void StatusLine::mark(QLabel* label, const char* property, bool on) {
    if (label->property(property).toBool() == on) return;
    label->setProperty(property, on);
    label->style()->unpolish(label);
    label->style()->polish(label);
}
