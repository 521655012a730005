#pragma once

#include "common/settings/PaymentSettings.h"

#include <QString>

// What VorPayments knows between commands: the settings read at start-up and
// the current selection. The main window owns one instance; vorpay makes one
// per run. Figures of a contractor (no-Solo, paid gross) are not kept here:
// they come with the PaymentFigures of each calculation, so a loop over
// contractors never reads another contractor's flags.
struct MainState
{
    QString CurrentDataSet;
    QString CurrentLabel;
    QString CurrentContractorId;

    PaymentSettings settings;   // filled once at start-up by LoadSettings
};
