#include "wall/live_view.h"

#include "saved_file.h"
#include "screenshots.h"
#include "veltrane_error.h"
#include "wall/device_lane.h"
#include "wall/leader.h"
#include "wall/view_mapping.h"
#include "wall/wall_pictures.h"
#include "worker_pool.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QToolBar>
#include <QVBoxLayout>

using veltrane::InputStep;

namespace {

// A still through adb is taken again this long after the last one came.
constexpr int kStillIntervalMs = 2000;
// Resizing restarts the stream at the new size once the size stays.
constexpr int kRestreamDelayMs = 200;

// The keys that are no character, by their W3C names.
const QHash<int, QString>& named_keys_of_qt() {
    static const QHash<int, QString> keys{
        {Qt::Key_Return, QStringLiteral("Enter")},
        {Qt::Key_Enter, QStringLiteral("Enter")},
        {Qt::Key_Backspace, QStringLiteral("Backspace")},
        {Qt::Key_Delete, QStringLiteral("Delete")},
        {Qt::Key_Tab, QStringLiteral("Tab")},
        {Qt::Key_Up, QStringLiteral("ArrowUp")},
        {Qt::Key_Down, QStringLiteral("ArrowDown")},
        {Qt::Key_Left, QStringLiteral("ArrowLeft")},
        {Qt::Key_Right, QStringLiteral("ArrowRight")},
    };
    return keys;
}

InputStep key_step(const QString& key) {
    InputStep step;
    step.kind = InputStep::Kind::Key;
    step.key = key;
    return step;
}

// Runs `task` on the window's thread if the view is still open.
template <typename Task>
void on_view(const QPointer<QObject>& view, Task task) {
    QMetaObject::invokeMethod(
        qApp,
        [view, task] {
            if (view) task();
        },
        Qt::QueuedConnection);
}

}  // namespace

LiveScreen::LiveScreen(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("screen_picture"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(135, 240);
}

void LiveScreen::show_frame(const QPixmap& picture, veltrane::control::Orientation orientation) {
    orientation_ = orientation;
    setPixmap(picture);
}

void LiveScreen::paintEvent(QPaintEvent* event) {
    if (pixmap().isNull()) return QLabel::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(fitted_rect(size(), pixmap().size()), pixmap(), QRectF(pixmap().rect()));
}

void LiveScreen::touch(QPointF at, bool down) {
    const auto fraction = display_fraction(at, size(), pixmap().size(), orientation_);
    // A drag off the screen lifts where it left it.
    if (fraction) last_ = *fraction;
    else if (!pressed_ || down) return;
    InputStep step;
    step.x = last_.x();
    step.y = last_.y();
    step.down = down;
    pressed_ = down;
    emit stepped(step);
}

void LiveScreen::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || pixmap().isNull()) return QLabel::mousePressEvent(event);
    setFocus();
    touch(event->position(), true);
}

void LiveScreen::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return QLabel::mouseMoveEvent(event);
    touch(event->position(), true);
}

void LiveScreen::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) return QLabel::mouseReleaseEvent(event);
    touch(event->position(), false);
}

void LiveScreen::wheelEvent(QWheelEvent* event) {
    if (pixmap().isNull() || event->angleDelta().y() == 0) return QLabel::wheelEvent(event);
    InputStep step;
    step.kind = InputStep::Kind::Wheel;
    step.wheel_dy = event->angleDelta().y();
    emit stepped(step);
}

LiveView::LiveView(const QString& sdk_root, std::shared_ptr<const veltrane::Screenshots> screenshots, Target device, Wall wall,
                   QWidget* parent)
    : QDialog(parent),
      sdk_root_(sdk_root),
      screenshots_(std::move(screenshots)),
      device_(std::move(device)),
      wall_(std::move(wall)) {
    setObjectName(QStringLiteral("screen_dialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(device_.name);
    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("live_toolbar"));
    add_button(QStringLiteral("back_action"), tr("Back"), [this] {
        send(key_step(QStringLiteral("GoBack")));
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backspace));
    add_button(QStringLiteral("home_action"), tr("Home"), [this] {
        send(key_step(QStringLiteral("GoHome")));
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    add_button(QStringLiteral("recents_action"), tr("Recents"), [this] { send(key_step(QStringLiteral("AppSwitch"))); });
    add_button(QStringLiteral("power_action"), tr("Power"), [this] { send(key_step(QStringLiteral("Power"))); });
    add_button(QStringLiteral("volume_up_action"), tr("Volume up"), [this] { send(key_step(QStringLiteral("AudioVolumeUp"))); });
    add_button(QStringLiteral("volume_down_action"), tr("Volume down"),
               [this] { send(key_step(QStringLiteral("AudioVolumeDown"))); });
    add_button(QStringLiteral("rotate_action"), tr("Rotate"), [this] { lane_->rotate(); });
    add_button(QStringLiteral("screenshot_action"), tr("Screenshot"), [this] { save_screenshot(); });
    lead_ = add_button(QStringLiteral("lead_action"), tr("Lead the selection"), nullptr);
    lead_->setCheckable(true);
    connect(lead_, &QAction::toggled, this, &LiveView::toggle_lead);
    record_ = add_button(QStringLiteral("record_action"), tr("Record"), nullptr);
    record_->setCheckable(true);
    connect(record_, &QAction::toggled, this, &LiveView::toggle_record);
    tools->addActions(actions());
    screen_ = new LiveScreen;
    screen_->setText(tr("Taking a screenshot of %1…").arg(device_.name));
    connect(screen_, &LiveScreen::stepped, this, &LiveView::send);
    note_ = new QLabel;
    note_->setObjectName(QStringLiteral("live_note"));
    note_->setWordWrap(true);
    note_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tools);
    layout->addWidget(screen_, 1);
    layout->addWidget(note_);
    resize(420, 760);

    lane_ = std::make_unique<DeviceLane>(sdk_root_, device_.name, device_.serial);
    connect(lane_.get(), &DeviceLane::opened, this, &LiveView::opened);
    connect(lane_.get(), &DeviceLane::frame_ready, this, &LiveView::show_frame);
    connect(lane_.get(), &DeviceLane::failed, this, [this](const QString& sentence) {
        note_->setText(sentence);
        note_->show();
    });
    connect(lane_.get(), &DeviceLane::stream_ended, this, [this](const QString& error) {
        if (!error.isEmpty() && screen_->pixmap().isNull()) screen_->setText(error);
    });
    restream_.setSingleShot(true);
    restream_.setInterval(kRestreamDelayMs);
    connect(&restream_, &QTimer::timeout, this, [this] {
        if (through_service_) lane_->stream_screen(screen_->size());
    });
    stills_.setSingleShot(true);
    stills_.setInterval(kStillIntervalMs);
    connect(&stills_, &QTimer::timeout, this, &LiveView::take_still);
}

LiveView::~LiveView() { end_lead(); }

QStringList LiveView::followers() const { return leader_ ? leader_->followers() : QStringList(); }

QAction* LiveView::add_button(const QString& name, const QString& text, std::function<void()> pressed) {
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    if (pressed) connect(action, &QAction::triggered, this, std::move(pressed));
    addAction(action);
    return action;
}

void LiveView::opened(QSize display, const QString& adb_reason) {
    display_ = display;
    through_service_ = adb_reason.isEmpty();
    if (through_service_) return lane_->stream_screen(screen_->size());
    note_->setText(adb_reason);
    note_->show();
    take_still();
}

void LiveView::send(InputStep step) {
    lane_->send(step);
    if (leader_) leader_->send(step);
    recorder_.add(step);
}

void LiveView::show_frame() {
    const DeviceLane::Frame frame = lane_->take_frame();
    if (!frame.picture.isNull()) screen_->show_frame(QPixmap::fromImage(frame.picture), frame.orientation);
}

// Today's still through adb, decoded whole, then again a while after it came.
void LiveView::take_still() {
    if (!screenshots_) return;
    const QPointer<QObject> view(this);
    const auto answered = [this, view](const ScreenPicture& picture) {
        on_view(view, [this, picture] {
            if (picture.image.isNull()) {
                if (screen_->pixmap().isNull()) screen_->setText(picture.failure);
            } else {
                screen_->show_frame(QPixmap::fromImage(picture.image), veltrane::control::Orientation::Portrait);
            }
            stills_.start();
        });
    };
    veltrane::run_on_worker([screenshots = screenshots_, name = device_.name, serial = device_.serial, answered] {
        QByteArray file;
        try {
            file = screenshots->take(name, serial);
        } catch (const veltrane::VeltraneError& error) {
            answered(ScreenPicture{{}, error.message()});
            return;
        }
        run_decoding([file, name, answered] { answered(read_screen_picture(file, name)); });
    });
}

void LiveView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && leader_) return lead_->setChecked(false);
    if (event->matches(QKeySequence::Paste)) {
        InputStep step;
        step.kind = InputStep::Kind::Text;
        step.text = QApplication::clipboard()->text();
        if (!step.text.isEmpty()) send(step);
        return;
    }
    if (const auto named = named_keys_of_qt().find(event->key()); named != named_keys_of_qt().end())
        return send(key_step(*named));
    const QString text = event->text();
    if (text.size() == 1 && text[0].isPrint()) return send(key_step(text));
    if (text.size() > 1) {
        InputStep step;
        step.kind = InputStep::Kind::Text;
        step.text = text;
        return send(step);
    }
    QDialog::keyPressEvent(event);
}

void LiveView::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (through_service_) restream_.start();
}

void LiveView::toggle_lead(bool on) {
    if (!on) return end_lead();
    if (display_.isEmpty()) {
        lead_->setChecked(false);
        return;
    }
    leader_ = std::make_unique<Leader>(sdk_root_, device_.name, display_);
    connect(leader_.get(), &Leader::following, this,
            [this](const QString& name) { wall_.note(name, tr("follows %1").arg(device_.name)); });
    connect(leader_.get(), &Leader::left, this, [this](const QString& name, const QString& sentence) {
        wall_.note(name, sentence);
        note_->setText(sentence);
        note_->show();
    });
    for (const Target& target : wall_.selection()) leader_->add_follower(target.name, target.serial);
}

void LiveView::end_lead() {
    if (!leader_) return;
    for (const QString& name : leader_->followers()) wall_.note(name, {});
    leader_.reset();
}

void LiveView::toggle_record(bool on) {
    if (on) {
        recorder_.start();
        record_->setText(tr("Stop recording"));
        return;
    }
    record_->setText(tr("Record"));
    const QByteArray lines = recorder_.finish();
    const QString file = QFileDialog::getSaveFileName(this, tr("Save the recording"), device_.name + QStringLiteral(".jsonl"),
                                                      tr("Recordings (*.jsonl);;All files (*)"));
    if (file.isEmpty()) return;
    const auto failure = veltrane::replace_user_file(file, lines);
    note_->setText(failure ? tr("Could not save %1: %2.").arg(QDir::toNativeSeparators(file), *failure)
                           : tr("Saved the recording to %1.").arg(QDir::toNativeSeparators(file)));
    note_->show();
}

// As veltrane-cli screenshot saves it: the device's PNG file as it gave it.
void LiveView::save_screenshot() {
    const QString file = QFileDialog::getSaveFileName(this, tr("Save screenshot"), device_.name + QStringLiteral(".png"),
                                                      tr("PNG pictures (*.png)"));
    if (file.isEmpty() || !screenshots_) return;
    const QPointer<QObject> view(this);
    veltrane::run_on_worker([this, view, file, screenshots = screenshots_, name = device_.name, serial = device_.serial] {
        QString said;
        try {
            const auto failure = veltrane::replace_user_file(file, screenshots->take(name, serial));
            said = failure ? tr("Could not save %1: %2.").arg(QDir::toNativeSeparators(file), *failure)
                           : tr("Saved the screen of %1 to %2.").arg(name, QDir::toNativeSeparators(file));
        } catch (const veltrane::VeltraneError& error) {
            said = error.message();
        }
        on_view(view, [this, said] {
            note_->setText(said);
            note_->show();
        });
    });
}
