#include "base/action_button.h"

#include <QAction>

ActionButton::ActionButton(QAction* action, const QString& object_name, bool primary, QWidget* parent) : QToolButton(parent) {
    setObjectName(object_name);
    if (primary) setProperty("primary", true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Reached by Tab and by a click, as a push button.
    setFocusPolicy(Qt::StrongFocus);
    setDefaultAction(action);
    drop_text_tooltip();
}

void ActionButton::actionEvent(QActionEvent* event) {
    QToolButton::actionEvent(event);
    drop_text_tooltip();
}

// An action without a tooltip offers its text as one, which a button that
// shows the text does without.
void ActionButton::drop_text_tooltip() {
    if (defaultAction() && toolTip() == defaultAction()->iconText()) setToolTip(QString());
}
