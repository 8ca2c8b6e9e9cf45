#include "base/status_line.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTime>
#include <QVBoxLayout>

StatusLine::StatusLine(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("status_line"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    notice_ = new QLabel;
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setWordWrap(true);
    notice_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notice_->hide();
    column->addWidget(notice_);
    acted_notices_ = new QWidget;
    acted_notices_->setObjectName(QStringLiteral("acted_notices"));
    acted_notices_->setAttribute(Qt::WA_StyledBackground);
    acted_lines_ = new QVBoxLayout(acted_notices_);
    acted_lines_->setContentsMargins(8, 4, 8, 4);
    acted_lines_->setSpacing(2);
    acted_notices_->hide();
    column->addWidget(acted_notices_);
    auto* layout = new QHBoxLayout;
    column->addLayout(layout);
    message_ = new QLabel(tr("Click Install Android components to get started."));
    message_->setObjectName(QStringLiteral("status"));
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(message_, 1);
    stop_button_ = new QPushButton(tr("Cancel"));
    stop_button_->setObjectName(QStringLiteral("cancel_button"));
    stop_button_->setToolTip(tr("Stop after the current step"));
    stop_button_->hide();
    connect(stop_button_, &QPushButton::clicked, this, [this] {
        stop_button_->setEnabled(false);
        show(tr("Stopping after the current step…"));
        emit stop_requested();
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

void StatusLine::show(const QString& text) { set(text, false); }

void StatusLine::show_error(const QString& text) { set(text, true); }

namespace {

QWidget* notice_line(const Notice& notice) {
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(notice.text);
    text->setObjectName(QStringLiteral("notice_text"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setToolTip(notice.tip);
    row->addWidget(text, 1);
    for (const Notice::Button& button : notice.buttons) {
        auto* push = new QPushButton(button.text);
        push->setObjectName(button.object_name);
        push->setToolTip(button.tip);
        push->setAccessibleDescription(button.tip);
        QObject::connect(push, &QPushButton::clicked, line, button.run);
        row->addWidget(push, 0, Qt::AlignTop);
    }
    return line;
}

bool same_lines(const QList<Notice>& one, const QList<Notice>& other) {
    return std::equal(one.begin(), one.end(), other.begin(), other.end(),
                      [](const Notice& a, const Notice& b) { return a.text == b.text && a.tip == b.tip; });
}

}  // namespace

// The notices with buttons each have a line of their own, below the others.
void StatusLine::show_notices(const QList<Notice>& notices) {
    if (same_lines(notices, notices_)) return;
    notices_ = notices;
    QStringList plain;
    // A line's button may be the one being clicked.
    while (QLayoutItem* item = acted_lines_->takeAt(0)) {
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    for (const Notice& notice : notices) {
        if (notice.buttons.isEmpty()) plain << notice.text;
        else acted_lines_->addWidget(notice_line(notice));
    }
    notice_->setText(plain.join(QLatin1Char('\n')));
    notice_->setVisible(!plain.isEmpty());
    acted_notices_->setVisible(acted_lines_->count() > 0);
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
    stop_button_->setEnabled(true);
    stop_button_->setVisible(offered);
}

void StatusLine::set(const QString& text, bool error) {
    error_ = error;
    message_->setText(text);
    mark(message_, "error", error);
    emit shown(text);
}

// The style sheet colours a label by its properties.
void StatusLine::mark(QLabel* label, const char* property, bool on) {
    if (label->property(property).toBool() == on) return;
    label->setProperty(property, on);
    label->style()->unpolish(label);
    label->style()->polish(label);
}
