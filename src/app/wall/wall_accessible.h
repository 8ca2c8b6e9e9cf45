// The wall as assistive tools see it: a list with one item per tile shown,
// named by its device and its state, not the table's every cell of every
// row, hidden ones too, that a list view of the table's model would offer.
#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// The accessibility factory that gives a ScreenWall its interface.
QAccessibleInterface* wall_accessible(const QString& class_name, QObject* object);
