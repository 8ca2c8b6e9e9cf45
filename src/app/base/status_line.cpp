#include "base/status_line.h"

#include "base/elided_label.h"

#include <QHBoxLayout>
#include <QLayoutItem>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTime>

#include <algorithm>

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
    acted_notices_ = new QWidget;
    acted_notices_->setObjectName(QStringLiteral("acted_notices"));
    acted_notices_->setAttribute(Qt::WA_StyledBackground);
    acted_line_ = new QHBoxLayout(acted_notices_);
    acted_line_->setContentsMargins(8, 0, 4, 0);
    acted_notices_->hide();
    layout->addWidget(acted_notices_, 1);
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

namespace {

// A notice's text, cut to its room, and its buttons, on one line.
void fill_line(QHBoxLayout& line, const Notice& notice, qsizetype waiting) {
    auto* text = new ElidedLabel(waiting ? StatusLine::tr("%1 (+%2 more)").arg(notice.text).arg(waiting) : notice.text);
    text->setObjectName(QStringLiteral("notice_text"));
    text->setAccessibleName(StatusLine::tr("Notice"));
    text->setToolTip(notice.tip);
    line.addWidget(text, 1);
    for (const Notice::Button& button : notice.buttons) {
        auto* push = new QPushButton(button.text);
        push->setObjectName(button.object_name);
        push->setToolTip(button.tip);
        push->setAccessibleDescription(button.tip);
        QObject::connect(push, &QPushButton::clicked, &line, button.run);
        line.addWidget(push, 0, Qt::AlignVCenter);
    }
}

bool same_lines(const QList<Notice>& one, const QList<Notice>& other) {
    return std::equal(one.begin(), one.end(), other.begin(), other.end(),
                      [](const Notice& a, const Notice& b) { return a.text == b.text && a.tip == b.tip; });
}

}  // namespace

void StatusLine::show_notices(const QList<Notice>& notices) {
    if (same_lines(notices, notices_)) return;
    notices_ = notices;
    QStringList plain;
    QList<Notice> acted;
    for (const Notice& notice : notices) {
        if (notice.buttons.isEmpty()) plain << notice.text;
        else acted << notice;
    }
    // A line's button may be the one being clicked.
    while (QLayoutItem* item = acted_line_->takeAt(0)) {
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    if (!acted.isEmpty()) fill_line(*acted_line_, acted.constFirst(), acted.size() - 1);
    notice_->setText(plain.join(QStringLiteral(" · ")));
    notice_->setVisible(!plain.isEmpty());
    acted_notices_->setVisible(!acted.isEmpty());
    if (!notices.isEmpty()) emit shown(notice());
}

QString StatusLine::notice() const {
    QStringList texts;
    for (const Notice& notice : notices_) texts << notice.text;
    return texts.join(QLatin1Char('\n'));
}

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
