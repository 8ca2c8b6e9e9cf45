/*
 * Each save first tries to write at once on the window thread, and falls back to a background job
 * when try_save() returns false. Callbacks gather in waiting_ and move to under_way_ when a
 * background save takes the changes, so those added later belong to the next save.
 * background_done() then rereads the file, reports the outcome and starts the follow-up save if
 * one was asked for.
 */
#include "base/settings_saver.h"

#include "base/job_runner.h"
#include "base/status_line.h"
#include "settings.h"
#include "veltrane_error.h"

#include <QDir>
#include <QMessageBox>

#include <utility>

using veltrane::Settings;
using veltrane::VeltraneError;

SettingsSaver::SettingsSaver(Settings& settings, JobRunner& jobs, StatusLine& status, QWidget* window)
    : QObject(window), settings_(settings), jobs_(jobs), status_(status), window_(window) {}

void SettingsSaver::save(std::function<void()> done) {
    // Queued before the branch, so whichever save comes next finds it.
    if (done) waiting_.push_back(std::move(done));
    // Saves keep their order: a later one follows the one under way.
    if (background_) again_ = true;
    else save_now();
}

void SettingsSaver::save_now() {
    try {
        if (!settings_.try_save()) return save_in_background();
    } catch (const VeltraneError& error) {
        settings_.discard_changes();
        return failed(error.message());
    }
    emit saved();
    // The list is emptied before the calls, so a callback that saves again adds to a new list, not
    // the one being walked.
    for (const auto& done : std::exchange(waiting_, {})) done();
}

void SettingsSaver::save_in_background() {
    background_ = true;
    under_way_ = std::exchange(waiting_, {});
    status_.show(
        tr("Saving the settings: waiting for another program that is using %1…").arg(QDir::toNativeSeparators(settings_.path())));
    // hand_over() runs here on the window thread; the job then works on what it returned and never
    // touches settings_.
    jobs_.background(
        [changes = settings_.hand_over()]() mutable {
            QString error, notice;
            changes.set_notice_handler([&notice](const QString& text) { notice = text; });
            try {
                changes.save();
            } catch (const VeltraneError& failure) {
                error = failure.message();
            }
            return std::pair{error, notice};
        },
        [this](const std::pair<QString, QString>& outcome) { background_done(outcome.first, outcome.second); });
}

void SettingsSaver::background_done(const QString& error, const QString& notice) {
    background_ = false;
    // The file now holds what was saved, or still lacks what failed; the
    // changes made meanwhile are read on top of it.
    settings_.reload();
    emit changed();
    if (!notice.isEmpty()) QMessageBox::warning(window_, tr("Veltrane"), notice);
    if (!error.isEmpty()) {
        under_way_.clear();
        failed(error);
    } else {
        emit saved();
        for (const auto& done : std::exchange(under_way_, {})) done();
    }
    // Three saves asked for during one background save set the flag once, so a single save follows
    // for all of them.
    if (std::exchange(again_, false)) save_now();
}

void SettingsSaver::failed(const QString& error) {
    // On the direct path the callbacks are still here, as save_now() takes them out only after
    // success.
    waiting_.clear();
    emit changed();
    status_.show_error(error);
    QMessageBox::warning(window_, tr("Veltrane"), error);
}
