// Renders the program icon's SVG as PNG pictures of the sizes a desktop menu
// asks for: IconPng SVG OUTDIR SIZE... writes OUTDIR/SIZExSIZE/apps/NAME.png.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Shapes only, drawn on images: no platform and no fonts are needed.
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "Usage: IconPng SVG OUTDIR SIZE...\n");
        return 2;
    }
    QSvgRenderer svg(args[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "IconPng: %s is not a readable SVG picture\n", qPrintable(args[1]));
        return 1;
    }
    const QString name = QFileInfo(args[1]).completeBaseName();
    for (const QString &sizeText : args.mid(3)) {
        const int size = sizeText.toInt();
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        painter.end();
        const QString folder = QDir(args[2]).filePath(QStringLiteral("%1x%1/apps").arg(size));
        const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
        if (size <= 0 || !QDir().mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "IconPng: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
