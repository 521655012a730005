#pragma once

#include <QString>

// The leading decimal number of a text ("14%" reads as 14, "7,5" as 7),
// else 0; never infinite or NaN. The one reading of a decimal typed or
// stored as text: the settings file, the editors' boxes and a stored amount
// that is not a number all read alike.
double parseDecimalText(const QString &text);
