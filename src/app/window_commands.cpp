// The device panel's commands: create, open many, start, stop, proxies
// and the Play actions. Input is checked here; SDK work runs as a job.
#include "validators.h"
#include "veltrane_error.h"
#include "veltrane_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

using veltrane::AndroidSdk;
using veltrane::Device;
using veltrane::VeltraneError;

namespace {

const QString TITLE = QStringLiteral("Veltrane");

struct Launched {
    QString name;
    int port = 0;
};

}  // namespace

std::optional<Device> Veltrane::_device(bool running) {
    const QString name = selected_name();
    const auto found = devices.constFind(name);
    if (name.isEmpty() || found == devices.constEnd()) {
        QMessageBox::information(this, TITLE, QStringLiteral("Select an AVD first."));
        return std::nullopt;
    }
    if (running && found->serial.isEmpty()) {
        QMessageBox::information(this, TITLE, QStringLiteral("Start the selected AVD first."));
        return std::nullopt;
    }
    return *found;
}

void Veltrane::create_devices() {
    QStringList names;
    const int count = count_field->value();
    try {
        names = veltrane::numbered_names(prefix_field->text().trimmed(), count);
    } catch (const VeltraneError& error) {
        QMessageBox::warning(this, TITLE, error.message());
        return;
    }
    const QString root = sdk_field->text().trimmed(), image = image_field->currentText(), profile = profile_field->currentText();
    _work(
        QStringLiteral("Creating %1 AVD(s)…").arg(count),
        [root, names, image, profile, progress = status_emitter()] {
            _sdk_at(root).create(names, image, profile, progress);
            return names;
        },
        [this](const QStringList& created) {
            _set_status(QStringLiteral("Created %1 AVD(s): %2").arg(created.size()).arg(created.join(QStringLiteral(", "))));
            refresh();
        });
}

void Veltrane::open_many() {
    bool whole = false;
    const qlonglong target = open_count_field->text().toLongLong(&whole);
    if (!whole || target < 1) {
        QMessageBox::warning(this, TITLE, QStringLiteral("Enter a positive whole number of emulators to open."));
        return;
    }
    const QString root = sdk_field->text().trimmed(), image = image_field->currentText(), profile = profile_field->currentText();
    const QMap<QString, QString> proxies = veltrane::saved_proxies(settings);
    _save_settings();
    _work(
        QStringLiteral("Opening up to %1 Google Play emulator(s)…").arg(target),
        [root, target, image, profile, proxies, progress = status_emitter()] {
            return _sdk_at(root).open_count(target, image, profile, proxies, progress);
        },
        [this](const AndroidSdk::Opened& opened) {
            if (opened.started.isEmpty()) {
                _set_status(QStringLiteral("Already have %1 Google Play emulator(s) open.").arg(opened.total));
                return;
            }
            pending_select = opened.started.last();
            _set_status(QStringLiteral("Opened %1 device(s). %2 Google Play emulator(s) are starting or running.")
                            .arg(opened.started.size())
                            .arg(opened.total));
            refresh();
            QTimer::singleShot(6000, this, &Veltrane::refresh);
        });
}

void Veltrane::start_device() {
    const auto device = _device(false);
    if (!device) return;
    std::optional<veltrane::AvdInfo> info;
    try {
        info = _sdk().avd_info(device->name);
    } catch (const std::exception& error) {
        QMessageBox::warning(this, TITLE, QString::fromUtf8(error.what()));
        return;
    }
    if (info && !info->image_present) {
        if (image_field->currentText().isEmpty() || profile_field->currentText().isEmpty()) {
            QMessageBox::warning(this, QStringLiteral("Missing Android image"),
                                 QStringLiteral("This older device needs an Android image that is not installed. Install a "
                                                "Google Play image first."));
            return;
        }
        QMessageBox question(QMessageBox::Question, QStringLiteral("Create a working device?"),
                             QStringLiteral("This older device needs an Android image that is not installed. It also has "
                                            "no Google Play Store. Create and start a new Google Play device instead?"),
                             QMessageBox::Yes | QMessageBox::No, this);
        if (question.exec() == QMessageBox::Yes) _create_and_start_play_device();
        return;
    }
    const QString root = sdk_field->text().trimmed(), name = device->name;
    const QString proxy = veltrane::saved_proxy(settings, name);
    _work(
        QStringLiteral("Starting %1…").arg(name), [root, name, proxy] { return _sdk_at(root).start(name, proxy); },
        [this, name](int port) {
            _set_status(QStringLiteral("Launched %1 on emulator-%2. Waiting for Android to boot…").arg(name).arg(port));
            QTimer::singleShot(6000, this, &Veltrane::refresh);
        });
}

void Veltrane::_create_and_start_play_device() {
    const QString root = sdk_field->text().trimmed(), image = image_field->currentText(), profile = profile_field->currentText();
    _work(
        QStringLiteral("Creating a Google Play device…"),
        [root, image, profile, progress = status_emitter()] {
            const AndroidSdk sdk = _sdk_at(root);
            const QStringList existing = sdk.avds();
            QString name;
            for (int number = 1; number <= 99 && name.isEmpty(); ++number)
                if (!existing.contains(veltrane::numbered_name(QStringLiteral("Veltrane"), number)))
                    name = veltrane::numbered_name(QStringLiteral("Veltrane"), number);
            if (name.isEmpty()) throw VeltraneError(QStringLiteral("No available Veltrane device name was found."));
            sdk.create({name}, image, profile, progress);
            return Launched{name, sdk.start(name)};
        },
        [this](const Launched& launched) {
            pending_select = launched.name;
            _set_status(QStringLiteral("Created and launched %1 on emulator-%2. Waiting for Android to boot…")
                            .arg(launched.name)
                            .arg(launched.port));
            refresh();
            QTimer::singleShot(6000, this, &Veltrane::refresh);
        });
}

void Veltrane::stop_device() {
    const auto device = _device(true);
    if (!device) return;
    const QString root = sdk_field->text().trimmed(), serial = device->serial;
    _work(
        QStringLiteral("Stopping %1…").arg(device->name), [root, serial] { _sdk_at(root).stop(serial); },
        [this] { refresh(); });
}

void Veltrane::open_play(bool listing) {
    const auto device = _device(true);
    if (!device) return;
    const QString package = listing ? package_field->text().trimmed() : QString();
    if (listing && package.isEmpty()) {
        QMessageBox::information(this, TITLE, QStringLiteral("Enter an Android package ID to view its Play listing."));
        return;
    }
    const QString root = sdk_field->text().trimmed(), serial = device->serial, name = device->name;
    _work(
        QStringLiteral("Opening Google Play…"), [root, serial, package] { _sdk_at(root).open_play(serial, package); },
        [this, name] { _set_status(QStringLiteral("Google Play opened on ") + name); });
}

void Veltrane::launch_app() {
    const auto device = _device(true);
    if (!device) return;
    const QString package = package_field->text().trimmed();
    if (package.isEmpty()) {
        QMessageBox::information(this, TITLE, QStringLiteral("Enter the installed app's Android package ID."));
        return;
    }
    const QString root = sdk_field->text().trimmed(), serial = device->serial, name = device->name;
    _work(
        QStringLiteral("Launching %1…").arg(package), [root, serial, package] { _sdk_at(root).launch_app(serial, package); },
        [this, package, name] { _set_status(QStringLiteral("Launched %1 on %2").arg(package, name)); });
}

void Veltrane::save_proxy() {
    const auto device = _device(false);
    if (!device) return;
    QString proxy;
    try {
        proxy = veltrane::validate_proxy(proxy_field->text());
    } catch (const VeltraneError& error) {
        QMessageBox::warning(this, TITLE, error.message());
        return;
    }
    // A hand-edited "proxies" that is not an object is replaced.
    auto& proxies = settings["proxies"];
    if (!proxies.is_object()) proxies = veltrane::Settings::object();
    if (proxy.isEmpty()) proxies.erase(device->name.toStdString());
    else proxies[device->name.toStdString()] = proxy.toStdString();
    _save_settings();
    if (QTableWidgetItem* cell = table->item(table->currentRow(), 4)) cell->setText(proxy.isEmpty() ? QStringLiteral("—") : proxy);
    _set_status(QStringLiteral("Proxy saved. Restart this emulator to apply it."));
}
