#pragma once

#include <QString>

// Entry of the main window's contractor list: "%s,%c (%s)" from the surname,
// the first character of the first name and the id, e.g. "Smith,J (1234)".
QString contractorEntry(const QString &sname, const QString &fname, const QString &id);

// The id inside a list entry: the text after the first "(" up to, not
// including, the last character. A null string when the entry has no "(".
QString idFromEntry(const QString &entry);
