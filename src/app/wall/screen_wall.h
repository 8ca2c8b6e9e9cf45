// The wall of screens: one live picture per running device, beside the
// table, in the table's order and filter and sharing its selection, so that
// every command acts on what is selected on the wall. Each device's pictures
// are taken by its camera (wall_pictures.h): raw pixels at the tile's size
// through its control service, else a PNG through adb decoded at that size
// on a few threads of their own; only for tiles in view, one request per
// device at a time, a round every few seconds (wall_interval_seconds), less
// often while rounds take longer than that or the machine is busy; a device
// that gives no picture keeps its last one, marked stale, its tooltip
// saying why.
#pragma once

#include "resources.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QPixmap>
#include <QSet>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>

class DeviceTableModel;
class DeviceTableView;
class JobRunner;
class TileCamera;

namespace veltrane {
class Screenshots;
class SdkTools;
class Settings;
}  // namespace veltrane

class ScreenWall : public QListView {
    Q_OBJECT
public:
    // A tile's picture, half a phone screen's size.
    static constexpr QSize kPictureSize{135, 240};

    ScreenWall(JobRunner& jobs, const veltrane::Settings& settings, DeviceTableModel& devices, DeviceTableView& table,
               QWidget* parent = nullptr);
    ~ScreenWall() override;

    void set_sdk(const QString& root);

    // The names of the tiles shown, in their order.
    QStringList tile_names() const;
    // Those of the tiles in view, which are the ones asked for pictures.
    QStringList tiles_in_view() const;
    // A device's last picture, null until one arrives.
    QPixmap picture(const QString& name) const { return pictures_.value(name); }
    // Its last request gave no picture.
    bool stale(const QString& name) const { return stale_.contains(name); }
    // The sentence that says why, empty when it is not stale.
    QString stale_reason(const QString& name) const { return stale_.value(name); }
    // How its pictures come, as a sentence; empty until the first one.
    QString path(const QString& name) const { return paths_.value(name); }
    // The time between two rounds now, in milliseconds.
    int interval_ms() const { return interval_ms_; }
    // A line across a tile, such as that it follows another device; empty removes it.
    void set_tile_note(const QString& name, const QString& text);
    QString tile_note(const QString& name) const { return notes_.value(name); }

signals:
    // A round of requests has been answered, in `elapsed_ms`.
    void round_done(qint64 elapsed_ms, int requests, qint64 bytes);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Answer {
        QImage picture;   // fitted in kPictureSize; null when there was none
        QString failure;  // the sentence when there was none
        QString path;     // how it came
        qint64 bytes = 0;
    };

    void show_running_rows();
    QString name_at(int row) const;
    void fetch_pictures();
    void request(const QString& name, const QString& serial);
    void arrived(const QString& name, const Answer& answer);
    void open_large(const QModelIndex& index);

    JobRunner& jobs_;
    const veltrane::Settings& settings_;
    DeviceTableModel& devices_;
    std::shared_ptr<const veltrane::Screenshots> screenshots_;
    std::unique_ptr<const veltrane::SdkTools> tools_;
    std::map<QString, std::unique_ptr<TileCamera>> cameras_;  // one per running device asked
    QHash<QString, QString> paths_;                           // how each device's pictures come
    QHash<QString, QPixmap> pictures_;
    QHash<QString, QString> stale_;  // the sentence of each stale tile
    QHash<QString, QString> notes_;
    QString sdk_root_;
    QSet<QString> asked_;  // requests under way, one per device at most
    QTimer timer_;
    int interval_ms_ = 0;
    // The round under way: its start, requests not answered yet, and what came.
    QElapsedTimer round_;
    int round_left_ = 0, round_requests_ = 0;
    qint64 round_bytes_ = 0;
    // The machine's processor times when the last round ended.
    std::optional<veltrane::platform::ProcessorTimes> machine_;
};
