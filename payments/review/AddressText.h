#pragma once

#include <QString>
#include <QStringList>

// "Address text": parts joined with "|", every "| |" replaced by "|" (one
// pass from the left), then every "|" by a line break. A part that is one
// blank drops out; an empty part leaves an empty line. The invoice prints
// it; the detail window and vorpay shifts show it.
QString addressText(const QStringList &parts);
