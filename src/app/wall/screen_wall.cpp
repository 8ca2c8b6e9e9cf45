/*
 * Shows the table's proxy model as tiles and keeps their pictures fresh in self-paced rounds.
 * showEvent() sets a single-shot timer, fetch_pictures() asks one camera per tile in view, and
 * arrived() stores each answer by device name and, on the round's last one, sets the timer again.
 * The delegate just reads those stores while painting, and show_running_rows() drops a device's
 * entries when it goes down. set_sdk() has to come before the first round, because until then
 * fetch_pictures() returns without asking or setting the timer.
 */
#include "wall/screen_wall.h"

#include "base/job_runner.h"
#include "devices/device_table_model.h"
#include "devices/device_table_view.h"
#include "screenshots.h"
#include "sdk_tools.h"
#include "settings.h"
#include "veltrane_error.h"
#include "wall/live_view.h"
#include "wall/wall_accessible.h"
#include "wall/wall_pace.h"
#include "wall/wall_pictures.h"
#include "worker_pool.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QPainter>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace {

constexpr int kNameHeight = 20;
constexpr int kBorder = 3;

// A tile: the picture in a frame of the state's colour, the name under it,
// "stale" across a picture that is no longer current, and why in its tooltip.
class TileDelegate : public QStyledItemDelegate {
public:
    // The wall is the parent and so owns the delegate, as setItemDelegate() doesn't take
    // ownership; QObject wants a non-const parent, hence the cast.
    explicit TileDelegate(const ScreenWall& wall) : QStyledItemDelegate(const_cast<ScreenWall*>(&wall)), wall_(wall) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return ScreenWall::kPictureSize + QSize(2 * kBorder, 2 * kBorder + kNameHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString name = index.data().toString();
        const QColor colour = index.siblingAtColumn(DeviceTableModel::State).data(Qt::ForegroundRole).value<QBrush>().color();
        const QRect tile = option.rect.adjusted(2, 2, -2, -2);
        painter->save();
        painter->fillRect(tile, option.state & QStyle::State_Selected ? option.palette.highlight() : QBrush(colour));
        // In a cell of the hinted 141 by 266, the tile is 137 by 262 and this area 131 by 236, so
        // a 135 by 240 picture is drawn at 131 by 232.
        const QRect screen(tile.left() + kBorder, tile.top() + kBorder, tile.width() - 2 * kBorder,
                           tile.height() - 2 * kBorder - kNameHeight);
        painter->fillRect(screen, QColor(0x14, 0x16, 0x1c));
        const QPixmap picture = wall_.picture(name);
        if (!picture.isNull()) {
            const QSize fitted = picture.size().scaled(screen.size(), Qt::KeepAspectRatio);
            painter->drawPixmap(QRect(screen.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted), picture);
        }
        // A stale tile keeps its last picture under a dark veil; one that has no picture shows
        // just the text on the plain background.
        if (picture.isNull() || wall_.stale(name)) {
            if (!picture.isNull()) painter->fillRect(screen, QColor(0, 0, 0, 150));
            painter->setPen(Qt::white);
            painter->drawText(screen, Qt::AlignCenter,
                              wall_.stale(name) ? ScreenWall::tr("stale") : ScreenWall::tr("No picture yet"));
        }
        if (const QString note = wall_.tile_note(name); !note.isEmpty()) {
            const QRect line(screen.left(), screen.top(), screen.width(), kNameHeight);
            painter->fillRect(line, QColor(0, 0, 0, 180));
            painter->setPen(Qt::white);
            painter->drawText(line, Qt::AlignCenter, painter->fontMetrics().elidedText(note, Qt::ElideRight, line.width() - 4));
        }
        painter->setPen(option.state & QStyle::State_Selected ? option.palette.highlightedText().color() : QColor(Qt::black));
        const QRect label(tile.left(), screen.bottom() + 1, tile.width(), kNameHeight + kBorder);
        painter->drawText(label, Qt::AlignCenter, painter->fontMetrics().elidedText(name, Qt::ElideMiddle, label.width() - 4));
        painter->restore();
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        const QString name = index.data().toString();
        const QString path = wall_.path(name);
        // A failure's sentence takes precedence over how the pictures come; with neither, the base
        // class handles the event.
        QString text = wall_.stale_reason(name);
        if (text.isEmpty() && !path.isEmpty()) text = name + QLatin1Char('\n') + path;
        if (event->type() != QEvent::ToolTip || text.isEmpty()) return QStyledItemDelegate::helpEvent(event, view, option, index);
        QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
        return true;
    }

private:
    const ScreenWall& wall_;
};

}  // namespace

ScreenWall::ScreenWall(JobRunner& jobs, const veltrane::Settings& settings, DeviceTableModel& devices, DeviceTableView& table,
                       QWidget* parent)
    : QListView(parent), jobs_(jobs), settings_(settings), devices_(devices) {
    setObjectName(QStringLiteral("screen_wall"));
    setAccessibleName(tr("Screens"));
    // Its tiles, not the model's every cell, for assistive tools.
    [[maybe_unused]] static const bool accessible = (QAccessible::installFactory(&wall_accessible), true);
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSpacing(4);
    setItemDelegate(new TileDelegate(*this));
    // The table's rows as it sorts and filters them, and its selection.
    setModel(table.model());
    // setModel() gives the view a selection model of its own, which setSelectionModel() replaces
    // without deleting, so it is kept in hand and deleted here.
    QItemSelectionModel* own = selectionModel();
    setSelectionModel(table.selectionModel());
    delete own;
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setModelColumn(DeviceTableModel::Name);
    // Rows that come, go, move or change state may need hiding or showing again, so each of these
    // signals runs the same full pass.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model(), signal, this, &ScreenWall::show_running_rows);
    connect(model(), &QAbstractItemModel::modelReset, this, &ScreenWall::show_running_rows);
    connect(model(), &QAbstractItemModel::layoutChanged, this, &ScreenWall::show_running_rows);
    connect(model(), &QAbstractItemModel::dataChanged, this, &ScreenWall::show_running_rows);
    connect(this, &QListView::doubleClicked, this, &ScreenWall::open_large);
    // Single shot: arrived() sets it again once the round is answered, so a slow round doesn't
    // overlap the next.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ScreenWall::fetch_pictures);
    interval_ms_ = settings_.wall_interval_seconds() * 1000;
    show_running_rows();
}

// The large views go first: ending a lead clears notes on this wall.
ScreenWall::~ScreenWall() { qDeleteAll(findChildren<LiveView*>(Qt::FindDirectChildrenOnly)); }

void ScreenWall::set_sdk(const QString& root) {
    sdk_root_ = root;
    screenshots_ = std::make_shared<const veltrane::Screenshots>(veltrane::SdkTools(root));
    tools_ = std::make_unique<const veltrane::SdkTools>(root);
    // These cameras were made with the former tools; request() makes new ones from the new set.
    cameras_.clear();
}

void ScreenWall::set_tile_note(const QString& name, const QString& text) {
    if (text.isEmpty()) notes_.remove(name);
    else notes_.insert(name, text);
    // A note is not model data, so no dataChanged signal would repaint the tile.
    viewport()->update();
}

QString ScreenWall::name_at(int row) const { return model()->index(row, DeviceTableModel::Name).data().toString(); }

// A tile for each device whose emulator is up; one that is down loses its picture.
void ScreenWall::show_running_rows() {
    for (int row = 0; row < model()->rowCount(); ++row) {
        const QString name = name_at(row);
        const auto device = devices_.device(name);
        const bool down = !device || !device->is_up();
        setRowHidden(row, down);
        if (down) {
            pictures_.remove(name);
            stale_.remove(name);
            paths_.remove(name);
            // Without a camera, an answer still under way is dropped in arrived(), so it can't
            // bring back an old picture.
            cameras_.erase(name);
        }
    }
}

QStringList ScreenWall::tile_names() const {
    QStringList names;
    for (int row = 0; row < model()->rowCount(); ++row)
        if (!isRowHidden(row)) names << name_at(row);
    return names;
}

QStringList ScreenWall::tiles_in_view() const {
    QStringList names;
    const QRect view = viewport()->rect();
    // visualRect() is in viewport coordinates, so scrolled-out tiles fall outside; a tile partly
    // in view counts.
    for (int row = 0; row < model()->rowCount(); ++row)
        if (!isRowHidden(row) && visualRect(model()->index(row, DeviceTableModel::Name)).intersects(view)) names << name_at(row);
    return names;
}

void ScreenWall::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    show_running_rows();
    // With requests still out from before the wall was hidden, the last answer sets the timer;
    // starting a round here would reset their count.
    if (round_left_ == 0) timer_.start(0);
}

void ScreenWall::hideEvent(QHideEvent* event) {
    QListView::hideEvent(event);
    // This cancels just the next round; answers under way are still stored, and arrived() sets no
    // timer while the wall is hidden.
    timer_.stop();
}

// A filter that leaves no row says so here too.
void ScreenWall::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    paint_no_match(*this);
}

// A round: a request for each running device whose tile is in view and
// has none under way.
void ScreenWall::fetch_pictures() {
    if (!isVisible() || !screenshots_) return;
    round_.start();
    round_left_ = round_requests_ = 0;
    round_bytes_ = 0;
    for (const QString& name : tiles_in_view()) {
        const auto device = devices_.device(name);
        if (!device || !device->running() || asked_.contains(device->name)) continue;
        request(device->name, device->serial);
        ++round_left_;
        ++round_requests_;
    }
    // With no request sent there is no arrived() to go on from, so the next look is set here.
    if (round_left_ == 0) timer_.start(interval_ms_);
}

void ScreenWall::request(const QString& name, const QString& serial) {
    asked_.insert(name);
    const auto call = jobs_.caller();
    // The wall may be gone when the answer comes, so the callback holds a QPointer and tests it
    // inside the call, just before use.
    QPointer<ScreenWall> wall(this);
    const auto answered = [call, wall, name](const Answer& answer) {
        call([wall, name, answer] {
            if (wall) wall->arrived(name, answer);
        });
    };
    // A device started again on another port gets a camera of its own.
    auto& camera = cameras_[name];
    if (!camera || camera->serial() != serial) camera = std::make_unique<TileCamera>(*tools_, name, serial);
    camera->take(kPictureSize, [answered](const TileCamera::Shot& shot) {
        answered(Answer{shot.image, shot.failure, shot.path, shot.bytes});
    });
}

void ScreenWall::arrived(const QString& name, const Answer& answer) {
    asked_.remove(name);
    // A device that went down while asked has no tile to show it on.
    if (cameras_.count(name)) {
        // A failure leaves the former picture in place and records the reason; the next success
        // clears it.
        if (answer.picture.isNull()) {
            stale_.insert(name, answer.failure);
        } else {
            // The answer carries a QImage, which can be made on any thread; a QPixmap belongs to
            // the GUI thread, so the conversion waits until here.
            pictures_.insert(name, QPixmap::fromImage(answer.picture));
            stale_.remove(name);
        }
        if (!answer.path.isEmpty()) paths_.insert(name, answer.path);
    }
    const int row = devices_.row_of(name);
    if (row >= 0) {
        // The model has to be the table's sort and filter proxy for this cast to hold; a
        // filtered-out row maps to an invalid index, which update() ignores.
        const auto* sorted = static_cast<const QSortFilterProxyModel*>(model());
        update(sorted->mapFromSource(devices_.index(row, DeviceTableModel::Name)));
    }
    round_bytes_ += answer.bytes;
    if (round_left_ == 0 || --round_left_ > 0) return;
    // The round is answered: the next one an interval after its start, the
    // interval doubled while rounds take longer than it or the machine is busy.
    const qint64 elapsed = round_.elapsed();
    const auto machine = veltrane::platform::processor_times();
    // With a 5000 ms setting and wait, a round of 6000 ms makes the wait 10000 and the timer 4000;
    // a later 3000 ms round, the machine not busy, returns it to 5000, leaving 2000.
    interval_ms_ =
        next_wall_interval(settings_.wall_interval_seconds() * 1000, interval_ms_, elapsed, machine_busy(machine_, machine));
    // Kept for the next round's comparison, so the busy share covers the time between two round
    // ends, waits included; the first round has nothing to compare.
    machine_ = machine;
    emit round_done(elapsed, round_requests_, round_bytes_);
    if (isVisible()) timer_.start(std::max<qint64>(interval_ms_ - elapsed, 0));
}

// The device itself, in a window of its own.
void ScreenWall::open_large(const QModelIndex& index) {
    const auto device = devices_.device(index.siblingAtColumn(DeviceTableModel::Name).data().toString());
    if (!device || !device->running() || !screenshots_) return;
    LiveView::Wall wall;
    // selectedRows() lists rows selected in every column, which SelectRows ensures. The plain
    // `this` holds because the views are children, deleted by the wall's destructor before its
    // members.
    wall.selection = [this] {
        QList<LiveView::Target> chosen;
        for (const QModelIndex& row : selectionModel()->selectedRows(DeviceTableModel::Name)) {
            const auto selected = devices_.device(row.data().toString());
            if (selected && selected->running()) chosen << LiveView::Target{selected->name, selected->serial};
        }
        return chosen;
    };
    wall.note = [wall = QPointer<ScreenWall>(this)](const QString& name, const QString& text) {
        if (wall) wall->set_tile_note(name, text);
    };
    auto* view = new LiveView(sdk_root_, screenshots_, {device->name, device->serial}, wall, this);
    view->show();
}
