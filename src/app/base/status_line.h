// The line under the pages, one line high, in three places that never
// cover each other: what the user's last command did (its result stays
// until the next command; a failure in red, a partial success in amber),
// what needs the user's attention now (a crash, a shared IP or MAC), and
// what the refresh is doing or last found.
#pragma once

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;

// A condition the user must act on, with the buttons that act on it.
struct Notice {
    struct Button {
        QString text, object_name, tip;
        std::function<void()> run;
    };
    QString text, tip;
    QList<Button> buttons;
};

class StatusLine : public QWidget {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    QString text() const;
    bool showing_error() const { return error_; }
    // Progress and results of what the user did.
    void show(const QString& text);
    // A failure stays, in its own colour, until the user does something else.
    void show_error(const QString& text);
    // A result short of what was asked ("Stopped 1 of 3."), in the warning colour.
    void show_warning(const QString& text);
    // The user acted: a failure shown may give way.
    void user_acted() { error_ = false; }
    // What needs acting on now; none when nothing does. Those without
    // buttons share one cut line; the first with buttons has them beside
    // its text, and the others wait behind it ("+2 more").
    void show_notices(const QList<Notice>& notices);
    // Their texts, a line each.
    QString notice() const;
    // The refresh's own place: its progress, when it ended and what it found,
    // or why it failed.
    void show_refreshing(const QString& text);
    void show_refreshed(const QString& found);
    void show_refresh_error(const QString& text);
    // Offers to stop the running command after its current step.
    void offer_stop(bool offered);

signals:
    void stop_requested();
    // Cancel, which had the focus, is pressed or goes: the focus should go
    // back where the user was.
    void focus_released();
    // Every text the message or the notice shows.
    void shown(const QString& text);

private:
    enum class Tone { Done, Warning, Error };
    void set(const QString& text, Tone tone);
    void set_refreshed(const QString& text, bool error);
    static void mark(QLabel* label, const char* property, bool on);

    QLabel* notice_;
    QWidget* acted_notices_;
    QHBoxLayout* acted_line_;
    QList<Notice> notices_;
    QLabel* message_;
    QLabel* refreshed_;
    QPushButton* stop_button_;
    bool error_ = false;
};
