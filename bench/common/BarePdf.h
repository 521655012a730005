#pragma once

#include <QString>

struct ReportLayout;

// The floor the document benchmarks compare with: the layout's texts drawn
// at their places on a bare QPdfWriter, with no query and no layout work.
void writeBarePdf(const ReportLayout &layout, const QString &path);
