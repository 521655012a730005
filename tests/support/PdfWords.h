#pragma once

#include <QList>
#include <QString>

// A word of a PDF page as pdftotext -bbox reads it back, in mm from the
// paper's top-left corner.
struct PdfWord
{
    int page = 0;      // from 1
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    QString text;
};

// The path of pdftotext, or an empty text when it is not installed (tests
// then skip with a message).
QString pdftotextPath();

// Every word of the file's pages, in reading order; *pages receives the page
// count. False with *error when pdftotext is missing or fails.
bool pdfWords(const QString &path, QList<PdfWord> *words, int *pages = nullptr, QString *error = nullptr);

// The text of every page, laid out as printed (pdftotext -layout); pages
// are separated by form feeds. Empty when it cannot be read.
QString pdfLayoutText(const QString &path, int *pages = nullptr);
