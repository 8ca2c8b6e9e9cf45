// What an opening (AndroidSdk::open_count) did, in the sentences that the
// window and veltrane-cli both say.
#pragma once

#include "android_sdk.h"

#include <QCoreApplication>

#include <optional>

namespace veltrane {

class OpeningSummary {
    Q_DECLARE_TR_FUNCTIONS(OpeningSummary)

public:
    explicit OpeningSummary(const AndroidSdk::Opened& opened) : opened_(opened) {}

    // "Already have 3 Google Play emulator(s) open." when it started nothing
    // and nothing stopped it; else nothing, and the rest tells.
    std::optional<QString> nothing_to_open() const;
    // "Opened 2 device(s): DETAIL. 5 Google Play emulator(s) are starting or
    // running."; without ": DETAIL" when the detail is empty.
    QString opened(const QString& detail = {}) const;
    // "Skipped: Tablet_01 is not a Google Play device.", one for each AVD it could not open.
    QStringList skipped() const;
    // "Lab_03: why", one for each start that failed.
    QStringList failures() const;

private:
    const AndroidSdk::Opened& opened_;
};

}  // namespace veltrane
