// System images by the names people know them by: the Android version for
// the API level, the tag's name and the ABI.
#pragma once

#include <QString>

namespace veltrane {

// "Android 15 · Google Play · x86_64" for
// "system-images;android-35;google_apis_playstore;x86_64"; an API level
// without a version here reads "API 37", an unknown tag as it stands, and
// an id that is no image path as it stands.
QString image_display_name(const QString& image);

}  // namespace veltrane
