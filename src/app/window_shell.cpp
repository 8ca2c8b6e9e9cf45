// The window's frame: construction order, settings, readiness and jobs.
#include "veltrane_window.h"

#include "veltrane_error.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <thread>

using veltrane::AndroidSdk;
using veltrane::VeltraneError;

Veltrane::Veltrane(bool smoke_test, QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Veltrane · Android Emulator Manager"));
    resize(1160, 760);
    setMinimumSize(900, 620);

    events = new Events(this);
    link_ = std::make_shared<JobLink>(events);
    connect(events, &Events::status, this, &Veltrane::_set_status, Qt::QueuedConnection);
    connect(events, &Events::setup_progress, this, &Veltrane::_update_setup_progress, Qt::QueuedConnection);
    connect(events, &Events::finished, this, &Veltrane::_done, Qt::QueuedConnection);
    connect(events, &Events::failed, this, &Veltrane::_failed, Qt::QueuedConnection);

    settings_path = veltrane::settings_file_path();
    settings = _read_settings();

    _build();

    if (!smoke_test && _ready_sdk()) QTimer::singleShot(100, this, &Veltrane::load_sdk);

    refresh_timer = new QTimer(this);
    connect(refresh_timer, &QTimer::timeout, this, &Veltrane::_periodic_refresh);
    if (!smoke_test) refresh_timer->start(12000);
}

// A job still running keeps its link but can no longer reach this window.
Veltrane::~Veltrane() { link_->detach(); }

veltrane::Settings Veltrane::_read_settings() const { return veltrane::read_settings_file(settings_path); }

void Veltrane::_save_settings() {
    settings["sdk"] = sdk_field->text().trimmed().toStdString();
    bool whole = false;
    const qlonglong open_count = open_count_field->text().toLongLong(&whole);
    if (whole && open_count > 0) settings["open_count"] = open_count;
    try {
        veltrane::write_settings_file(settings_path, settings);
    } catch (const VeltraneError& error) {
        // The settings stay in memory; the next save tries again.
        QMessageBox::warning(this, QStringLiteral("Veltrane"), error.message());
    }
}

AndroidSdk Veltrane::_sdk() const { return _sdk_at(sdk_field->text().trimmed()); }

AndroidSdk Veltrane::_sdk_at(const QString& root) {
    AndroidSdk sdk(root);
    sdk.check();
    return sdk;
}

bool Veltrane::_ready_sdk() const {
    const QString root = sdk_field->text().trimmed();
    if (root.isEmpty()) return false;
    AndroidSdk sdk(root);
    return QFileInfo(sdk.emulator).isFile() && QFileInfo(sdk.adb).isFile() && sdk.avdmanager &&
           !sdk.play_images().isEmpty();
}

std::function<void(const QString&)> Veltrane::status_emitter() const {
    return [link = link_](const QString& text) { link->status(text); };
}

std::function<void(const veltrane::SetupProgress&)> Veltrane::setup_progress_emitter() const {
    return [link = link_](const veltrane::SetupProgress& progress) { link->setup_progress(progress); };
}

void Veltrane::_start_job(const QString& status, std::function<Completion()> job) {
    if (busy) {
        _set_status(BUSY_TEXT);
        return;
    }
    busy = true;
    _set_status(status);
    // Detached: a job never keeps the process alive; closing the window
    // abandons it (see main).
    std::thread([link = link_, job = std::move(job)] {
        try {
            link->finished(job());
        } catch (const std::exception& error) {
            link->failed(QString::fromUtf8(error.what()));
        } catch (...) {
            link->failed(QStringLiteral("The operation failed with an unknown error."));
        }
    }).detach();
}

void Veltrane::_done(const Completion& completion) {
    busy = false;
    if (completion) completion();
}

void Veltrane::_failed(const QString& error) {
    busy = false;
    _reset_setup_card();
    _set_status(error);
    QMessageBox::critical(this, QStringLiteral("Veltrane"), error);
}

void Veltrane::_set_status(const QString& text) { status_label->setText(text); }
