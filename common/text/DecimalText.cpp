#include "common/text/DecimalText.h"

#include <QRegularExpression>

#include <cmath>

double parseDecimalText(const QString &text)
{
    static const QRegularExpression number(
        QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?)"));
    const QRegularExpressionMatch match = number.match(text.trimmed());
    if (!match.hasMatch())
        return 0.0;
    bool ok = false;
    const double value = match.captured(0).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}
