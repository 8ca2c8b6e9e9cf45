// One device leads, others follow: each step the leader gets goes to every
// follower at the same place relative to its screen, in order, on a lane of
// its own, so a slow follower holds up neither the others nor the leader.
#pragma once

#include "input_steps.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringList>
#include <QObject>
#include <QSize>
#include <QTimer>

#include <memory>
#include <unordered_map>

class DeviceLane;

class Leader : public QObject {
    Q_OBJECT
public:
    // A follower further behind than this is dropped.
    static constexpr int kMostBehindMs = 1000;

    Leader(QString sdk_root, QString leader, QSize display, QObject* parent = nullptr);
    ~Leader() override;

    // Follows once its display is known to have the leader's shape.
    void add_follower(const QString& name, const QString& serial);
    void send(const veltrane::InputStep& step);
    QStringList followers() const;

signals:
    void following(const QString& name);
    // Refused, dropped: it follows no more, and why.
    void left(const QString& name, const QString& sentence);

private:
    void drop(const QString& name, const QString& sentence);
    void check_behind();

    QString sdk_root_, leader_;
    QSize display_;
    struct Follower {
        std::unique_ptr<DeviceLane> lane;
        bool accepted = false;
    };
    std::unordered_map<QString, Follower> followers_;
    QTimer behind_;
};
