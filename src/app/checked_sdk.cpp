#include "checked_sdk.h"

veltrane::AndroidSdk checked_sdk(const QString& root) {
    veltrane::AndroidSdk sdk(root);
    sdk.check();
    return sdk;
}
