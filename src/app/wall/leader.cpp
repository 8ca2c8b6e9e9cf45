#include "wall/leader.h"

#include "wall/device_lane.h"

#include <cmath>

namespace {

// The same shape within a hundredth, as displays of one kind round their sizes.
bool same_shape(QSize a, QSize b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    return std::abs(double(a.width()) / a.height() - double(b.width()) / b.height()) < 0.01;
}

}  // namespace

Leader::Leader(QString sdk_root, QString leader, QSize display, QObject* parent)
    : QObject(parent), sdk_root_(std::move(sdk_root)), leader_(std::move(leader)), display_(display) {
    behind_.setInterval(kMostBehindMs / 4);
    connect(&behind_, &QTimer::timeout, this, &Leader::check_behind);
    behind_.start();
}

Leader::~Leader() = default;

void Leader::add_follower(const QString& name, const QString& serial) {
    if (name == leader_ || followers_.count(name)) return;
    auto lane = std::make_unique<DeviceLane>(sdk_root_, name, serial);
    connect(lane.get(), &DeviceLane::opened, this, [this, name](QSize display) {
        if (!same_shape(display, display_))
            return drop(name, tr("%1 cannot follow %2: its screen (%3 by %4) has another shape than %2's (%5 by %6).")
                                  .arg(name, leader_)
                                  .arg(display.width())
                                  .arg(display.height())
                                  .arg(display_.width())
                                  .arg(display_.height()));
        followers_.at(name).accepted = true;
        emit following(name);
    });
    connect(lane.get(), &DeviceLane::failed, this, [this, name](const QString& sentence) {
        drop(name, tr("%1 no longer follows %2: %3").arg(name, leader_, sentence));
    });
    followers_[name] = Follower{std::move(lane), false};
}

void Leader::send(const veltrane::InputStep& step) {
    for (auto& [name, follower] : followers_)
        if (follower.accepted) follower.lane->send(step);
}

QStringList Leader::followers() const {
    QStringList names;
    for (const auto& [name, follower] : followers_)
        if (follower.accepted) names << name;
    names.sort();
    return names;
}

void Leader::drop(const QString& name, const QString& sentence) {
    const auto found = followers_.find(name);
    if (found == followers_.end()) return;
    // Its lane ends after this signal's other receivers have run.
    found->second.lane.release()->deleteLater();
    followers_.erase(found);
    emit left(name, sentence);
}

void Leader::check_behind() {
    QStringList late;
    for (const auto& [name, follower] : followers_)
        if (follower.lane->waiting_ms() > kMostBehindMs) late << name;
    for (const QString& name : late)
        drop(name, tr("%1 fell more than a second behind %2 and no longer follows it.").arg(name, leader_));
}
