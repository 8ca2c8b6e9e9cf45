// The large view is the device: its screen streamed at the view's size
// (a still through adb, refreshed), the mouse's presses, drags and releases
// as touches, the wheel, typing and pasting, a toolbar of the device's
// buttons, leading the selected devices, and recording the input.
#pragma once

#include "control_messages.h"
#include "input_steps.h"
#include "wall/recorder.h"

#include <QDialog>
#include <QLabel>
#include <QTimer>

#include <functional>
#include <memory>

class DeviceLane;
class Leader;
class QAction;

namespace veltrane {
class Screenshots;
}

// The picture fitted in the view, and the mouse on it as touches.
class LiveScreen : public QLabel {
    Q_OBJECT
public:
    explicit LiveScreen(QWidget* parent = nullptr);
    void show_frame(const QPixmap& picture, veltrane::control::Orientation orientation);

signals:
    void stepped(const veltrane::InputStep& step);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void touch(QPointF at, bool down);

    veltrane::control::Orientation orientation_ = veltrane::control::Orientation::Portrait;
    QPointF last_;  // where the touch under way is, as fractions
    bool pressed_ = false;
};

class LiveView : public QDialog {
    Q_OBJECT
public:
    struct Target {
        QString name, serial;
    };
    struct Wall {
        // The selected running devices.
        std::function<QList<Target>()> selection;
        // A line on a device's tile; empty removes it.
        std::function<void(const QString&, const QString&)> note;
    };

    LiveView(const QString& sdk_root, std::shared_ptr<const veltrane::Screenshots> screenshots, Target device, Wall wall,
             QWidget* parent = nullptr);
    ~LiveView() override;

    // The devices following this one.
    QStringList followers() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void opened(QSize display, const QString& adb_reason);
    void send(veltrane::InputStep step);
    void show_frame();
    void take_still();
    void toggle_lead(bool on);
    void end_lead();
    void toggle_record(bool on);
    void save_screenshot();
    QAction* add_button(const QString& name, const QString& text, std::function<void()> pressed);

    QString sdk_root_;
    std::shared_ptr<const veltrane::Screenshots> screenshots_;
    Target device_;
    Wall wall_;
    std::unique_ptr<DeviceLane> lane_;
    std::unique_ptr<Leader> leader_;
    Recorder recorder_;
    LiveScreen* screen_ = nullptr;
    QLabel* note_ = nullptr;
    QAction* lead_ = nullptr;
    QAction* record_ = nullptr;
    QSize display_;
    bool through_service_ = false;
    QTimer restream_, stills_;
};
