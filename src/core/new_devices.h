// What new devices get unless the user says otherwise: an image, a profile
// and a name. The window, the command-line tool and the driver share them.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace veltrane {

// The image new devices get unless one is chosen: the newest installed one
// (images come newest first); empty when there is none.
QString default_image(const QStringList& images);
// The profile new devices get unless one is chosen: the first "pixel_"
// profile, else the first; empty when there is none.
QString default_profile(const QStringList& profiles);

// PREFIX_NN with the smallest number from `from` on that `taken` does not hold.
QString next_free_name(const QString& prefix, const std::function<bool(const QString&)>& taken, qint64 from = 1);

// A batch of `count` names PREFIX_NN that goes on after the highest number
// an existing PREFIX_NN has (Lab_04 … after Lab_01 … Lab_03).
QStringList continued_names(const QString& prefix, qint64 count, const QStringList& existing);

}  // namespace veltrane
