#pragma once

#include <QString>

// Money is pounds held as double. Every figure shown or stored goes through
// these two functions, so the rounding and the text agree everywhere.

// Rounds to pence the way the figures are printed: the double is written with
// "%0.2f" and the text read back. Halves follow the exact binary value, so
// 2.675 (stored as 2.67499999...) gives 2.67. A value exactly half a penny in
// binary (0.125) goes away from zero: 0.13. A tiny negative gives -0.0,
// which formatMoney writes "0.00".
double roundToPence(double value);

// "%0.2f" of the value: no currency sign, no thousands separator. A tiny
// negative amount such as -0.001 is written "-0.00", as "%0.2f" writes it;
// round first where that must not show.
QString formatMoney(double value);

// formatMoney(value) appended to text, without a string of its own (for
// output written figure after figure).
void appendMoney(QString &text, double value);
