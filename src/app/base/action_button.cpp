#include "base/action_button.h"

#include <QAction>
#include <QMenu>
#include <QStyleOptionButton>

ActionButton::ActionButton(QAction* action, const QString& object_name, bool primary, QWidget* parent) : QToolButton(parent) {
    setObjectName(object_name);
    if (primary) setProperty("primary", true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Reached by Tab and by a click, as a push button.
    setFocusPolicy(Qt::StrongFocus);
    setDefaultAction(action);
    drop_text_tooltip();
}

// A push button's size for the same text, so that a row of both looks as one.
QSize ActionButton::sizeHint() const {
    QStyleOptionButton option;
    option.initFrom(this);
    option.text = text();
    QSize contents = fontMetrics().size(Qt::TextShowMnemonic, text());
    if (menu() || (defaultAction() && defaultAction()->menu())) {
        option.features |= QStyleOptionButton::HasMenu;
        option.rect.setSize(contents);
        // The room a push button leaves for its menu's arrow: the style's
        // own, as a style sheet gives a tool button none.
        contents.rwidth() += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, nullptr);
    }
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, this);
}

void ActionButton::actionEvent(QActionEvent* event) {
    QToolButton::actionEvent(event);
    drop_text_tooltip();
    // Its text or menu may have changed the size.
    updateGeometry();
}

// An action without a tooltip offers its text as one, which a button that
// shows the text does without.
void ActionButton::drop_text_tooltip() {
    if (defaultAction() && toolTip() == defaultAction()->iconText()) setToolTip(QString());
}
