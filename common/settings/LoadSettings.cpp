#include "common/settings/PaymentSettings.h"

// Placeholder until the settings file reader lands: defaults only.
PaymentSettings LoadSettings(const QString &)
{
    return PaymentSettings();
}
