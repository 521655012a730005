#pragma once

#include "common/settings/PaymentSettings.h"

#include <QString>
#include <QStringList>

// The application-wide values that the main window holds and the other parts
// of VorPayments read. One instance lives as long as the program.
struct MainState
{
    QString CurrentDataSet;
    QString CurrentLabel;
    QString CurrentContractorId;

    PaymentSettings settings;   // filled once at start-up by LoadSettings

    bool SendMode = false;      // invoices are mailed rather than printed
    bool NoSolo = false;        // contractor calculated last is a no-Solo contractor
    bool PayGross = false;      // contractor calculated last is paid gross

    QString InvoicePdfName;
    QString SoloPdfName;
    QString SoloPdfPath;

    QStringList ImportFields;   // fields of the payment-file line last read
};
