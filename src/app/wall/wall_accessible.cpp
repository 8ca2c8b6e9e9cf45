/*
 * Gives assistive tools a list with one child per visible tile. wall_accessible() makes the list
 * for a ScreenWall, and the list makes tile interfaces on demand, keeping their registered ids by
 * device name. A tile stores that name and a guarded pointer to the wall, and reads its row, state
 * and picture from the wall at each question, so nothing needs updating when rows move.
 */
#include "wall/wall_accessible.h"

#include "devices/device_table_model.h"
#include "wall/screen_wall.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

namespace {

// A tile, known by its device's name: the row under it moves as the table
// sorts and filters.
class TileAccessible : public QAccessibleInterface {
public:
    TileAccessible(ScreenWall& wall, const QString& name) : wall_(&wall), name_(name) {}

    // Turns false while the row is hidden or filtered out, and true again when it returns, with
    // the same object.
    bool isValid() const override { return wall_ && row() >= 0; }
    // No QObject stands behind a tile, so Qt can't find or free its interface by object;
    // WallAccessible registers and deletes it by id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return wall_ ? wall_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(wall_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text kind) const override {
        const QModelIndex tile = index();
        if (!tile.isValid()) return {};
        if (kind == QAccessible::Name)
            return ScreenWall::tr("%1, %2").arg(name_, tile.siblingAtColumn(DeviceTableModel::State).data().toString());
        if (kind != QAccessible::Description) return {};
        // A stale reason comes first even when an older picture still shows; a current picture
        // needs no description.
        if (wall_->stale(name_)) return ScreenWall::tr("Stale picture: %1").arg(wall_->stale_reason(name_));
        return wall_->picture(name_).isNull() ? ScreenWall::tr("No picture yet") : QString();
    }

    QRect rect() const override {
        const QModelIndex tile = index();
        if (!tile.isValid()) return {};
        const QRect area = wall_->visualRect(tile);
        // visualRect() is relative to the viewport, while assistive tools expect screen
        // coordinates.
        return QRect(wall_->viewport()->mapToGlobal(area.topLeft()), area.size());
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        const QModelIndex tile = index();
        if (!tile.isValid()) {
            state.invisible = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        state.selected = wall_->selectionModel()->isSelected(tile);
        // Rows are compared, not indexes, since the current index, shared with the table, may be
        // in another column.
        state.focused = wall_->hasFocus() && wall_->currentIndex().row() == tile.row();
        state.invisible = !wall_->isVisible();
        // Scrolled out of view: there, but not on the screen.
        state.offscreen = state.invisible || !wall_->viewport()->rect().intersects(wall_->visualRect(tile));
        return state;
    }

    const QString& name() const { return name_; }

private:
    // Its row while its tile shows, else -1.
    int row() const {
        if (!wall_) return -1;
        // Searched afresh at each call, since a stored row would go wrong at the next sort or
        // filter.
        for (int row = 0; row < wall_->model()->rowCount(); ++row)
            if (!wall_->isRowHidden(row) && wall_->model()->index(row, DeviceTableModel::Name).data().toString() == name_)
                return row;
        return -1;
    }
    QModelIndex index() const {
        const int at = row();
        return at < 0 ? QModelIndex() : wall_->model()->index(at, DeviceTableModel::Name);
    }

    QPointer<ScreenWall> wall_;
    const QString name_;
};

class WallAccessible : public QAccessibleWidget {
public:
    explicit WallAccessible(ScreenWall* wall) : QAccessibleWidget(wall, QAccessible::List) {}
    ~WallAccessible() override {
        // Qt's accessibility cache owns the registered tiles, so they are deleted through their
        // ids, not with delete.
        for (const QAccessible::Id id : std::as_const(tiles_)) QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return wall()->tile_names().size(); }

    QAccessibleInterface* child(int index) const override {
        const QStringList names = wall()->tile_names();
        // The index counts visible tiles, not model rows: with rows 0 and 2 shown and 1 hidden,
        // child 1 is row 2.
        return index >= 0 && index < names.size() ? tile(names[index]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* tile = dynamic_cast<const TileAccessible*>(child);
        // Another kind of interface, or a tile no longer shown, gives -1.
        return tile ? wall()->tile_names().indexOf(tile->name()) : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex index = wall()->indexAt(wall()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() && !wall()->isRowHidden(index.row()) ? tile(index.data().toString()) : nullptr;
    }

    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = wall()->currentIndex();
        if (!wall()->hasFocus() || !current.isValid() || wall()->isRowHidden(current.row())) return nullptr;
        // The current index may be in another column, so the name is read from its own.
        return tile(current.siblingAtColumn(DeviceTableModel::Name).data().toString());
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.multiSelectable = true;
        return state;
    }

private:
    ScreenWall* wall() const { return static_cast<ScreenWall*>(widget()); }

    // One interface per device for the wall's life, so that a tool holding
    // one keeps the same tile however the rows move.
    QAccessibleInterface* tile(const QString& name) const {
        if (const auto found = tiles_.constFind(name); found != tiles_.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto* tile = new TileAccessible(*wall(), name);
        // Registering hands the tile to Qt's cache; the id stored here is what finds it again and
        // what the destructor frees.
        tiles_.insert(name, QAccessible::registerAccessibleInterface(tile));
        return tile;
    }

    mutable QHash<QString, QAccessible::Id> tiles_;
};

}  // namespace

QAccessibleInterface* wall_accessible(const QString& class_name, QObject* object) {
    // Qt calls installed factories for objects of other classes too, and null lets it go on to
    // another factory or the base class.
    if (class_name != QLatin1String("ScreenWall") || !qobject_cast<ScreenWall*>(object)) return nullptr;
    return new WallAccessible(static_cast<ScreenWall*>(object));
}
