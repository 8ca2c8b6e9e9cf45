// Gives the focus back where the user was when a command took it. A command
// locks its buttons, and a locked button hands its focus to the next
// control; the job's Cancel, pressed or gone, would hand it on to the
// window's first control. When the command ends the focus is back on the
// user's control, unless the user has moved it meanwhile.
#pragma once

#include <QObject>
#include <QPointer>

class JobRunner;
class QWidget;

class FocusReturn : public QObject {
public:
    // Made before anything that locks controls follows the runner, so that
    // it sees the focus before their locks move it.
    FocusReturn(QWidget& window, JobRunner& jobs);
    // Called once all that locks controls follows the runner: it then sees
    // where their locks put the focus.
    void follow_locks();

    // The job's Cancel lets the focus go: it goes back to the user's
    // control, or while that is locked, to where the lock put it.
    void cancelled();

private:
    void command_pending(bool pending);
    void command_ended();

    QWidget& window_;
    JobRunner& jobs_;
    // Where the focus was as the command began, and where the command put it.
    QPointer<QWidget> place_, moved_to_;
};
