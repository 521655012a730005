#include "payments/ui/shell/AboutBox.h"

#include "common/messages/MessageService.h"
#include "payments/ui/shell/AboutVersion.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {

// Turns an empty string into "missing", which is what FormShow tests before it replaces a label's
// text.
std::optional<QString> stored(const QString &value)
{
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

// Plain text format keeps characters such as "<" in a version string from being read as markup.
// The size is adjusted last, once the font is set.
QLabel *labelAt(QWidget *parent, const char *name, const QString &text, int x, int y, int pixelSize)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->move(x, y);
    label->adjustSize();
    return label;
}

} // namespace

std::optional<VersionInfo> builtInVersionInfo()
{
    return versionInfoFrom(QString::fromUtf8(VOR_PRODUCT_NAME_TEXT), QString::fromUtf8(VOR_FILE_VERSION_TEXT),
                           QString::fromUtf8(VOR_COPYRIGHT_TEXT), QString::fromUtf8(VOR_COMMENTS_URL_TEXT));
}

std::optional<VersionInfo> versionInfoFrom(const QString &productName, const QString &fileVersion,
                                           const QString &legalCopyright, const QString &comments)
{
    // A build that stores none of the four has no version information: the
    // box keeps every design text, the comments line included.
    if (productName.isEmpty() && fileVersion.isEmpty() && legalCopyright.isEmpty() && comments.isEmpty())
        return std::nullopt;
    VersionInfo info{stored(productName), stored(fileVersion), stored(legalCopyright), stored(comments)};
    if (!info.comments)
        info.comments = onlineHelpUrl().toString();
    return info;
}

QUrl onlineHelpUrl()
{
    // Beside the program (a build or portable copy), else where the package
    // puts it: <prefix>/share/doc/vorpayments/guide beside <prefix>/bin.
    const QDir programFolder(QCoreApplication::applicationDirPath());
    const QString beside = programFolder.filePath(QStringLiteral("guide/index.html"));
    const QString installed =
        QDir::cleanPath(programFolder.filePath(QStringLiteral("../share/doc/vorpayments/guide/index.html")));
    // The installed guide is chosen only when it exists and the one beside the program does not.
    // If neither exists the result is still the path beside the program, so the address may name a
    // file that is not there. For a program in /usr/bin the installed path is
    // /usr/share/doc/vorpayments/guide/index.html.
    return QUrl::fromLocalFile(QFileInfo::exists(beside) || !QFileInfo::exists(installed) ? beside : installed);
}

QString makerName()
{
    return QString::fromUtf8(VOR_MAKER_NAME_TEXT);
}

// The source may be empty; FormShow then treats it like one that has no version information. The
// texts given to the labels here are the design texts that remain in that case.
TAboutBox::TAboutBox(QWidget *parent, VersionSource source) : QDialog(parent), m_source(std::move(source))
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(298, 213);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(8, 8, 281, 161);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(24, 24, 41, 33);
    ProgramIcon->setScaledContents(true);
    const QIcon icon = QApplication::windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon)
                                                           : QApplication::windowIcon();
    ProgramIcon->setPixmap(icon.pixmap(32, 32));

    ProductName = labelAt(Panel1, "ProductName", QStringLiteral("Product Name"), 72, 16, 16);
    Version = labelAt(Panel1, "Version", QStringLiteral("Version "), 72, 40, 13);
    Copyright = labelAt(Panel1, "Copyright", QStringLiteral("Copyright "), 72, 80, 11);
    Comments = labelAt(Panel1, "Comments", QStringLiteral("Comments."), 72, 104, 11);
    Comments->setGeometry(72, 104, 201, 25);
    // Besides wrapping the text, this flag tells FormShow to leave the label's size to fitToTexts.
    Comments->setWordWrap(true);
    Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Comments->setCursor(Qt::PointingHandCursor);
    QFont link = Comments->font();
    link.setUnderline(true);
    Comments->setFont(link);
    QPalette palette = Comments->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    Comments->setPalette(palette);
    // A QLabel has no clicked signal, so the mouse release is picked up through eventFilter.
    Comments->installEventFilter(this);

    OKButton = new QPushButton(QStringLiteral("&OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(111, 180, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
}

// FormShow runs first because it can change the window's size, and the centring below uses that
// size.
void TAboutBox::showEvent(QShowEvent *event)
{
    FormShow();
    // Centred on the screen, not over the main window.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    QDialog::showEvent(event);
}

void TAboutBox::FormShow()
{
    setWindowTitle(QStringLiteral("About ") + appTitle());
    // Asked again at each show. Without information the labels and the window size stay as they
    // are; only the title has been set.
    const std::optional<VersionInfo> info = m_source ? m_source() : std::nullopt;
    if (!info)
        return;
    // A missing string leaves its label as it was.
    auto set = [](QLabel *label, const std::optional<QString> &value, const QString &lead) {
        if (value) {
            label->setText(lead + *value);
            if (!label->wordWrap())
                label->adjustSize();
        }
    };
    set(ProductName, info->productName, QString());
    set(Version, info->fileVersion, QStringLiteral("Version: "));
    set(Copyright, info->legalCopyright, QStringLiteral("Copyright: "));
    set(Comments, info->comments, QString());
    fitToTexts();
}

void TAboutBox::fitToTexts()
{
    // The design size is the least; a longer text widens the panel (and the
    // box) so nothing is cut off at the edge, and a comments line that wraps
    // to more lines makes it taller.
    constexpr int kDesignPanelWidth = 281, kDesignPanelHeight = 161, kPadding = 16;
    // A text 250 pixels wide at x 72 needs 72 + 250 + 16 = 338, so the panel grows from 281 to
    // 338. Comments is left out of the loop because it wraps and affects the height instead.
    int panelWidth = kDesignPanelWidth;
    for (const QLabel *label : {ProductName, Version, Copyright})
        panelWidth = std::max(panelWidth, label->x() + label->sizeHint().width() + kPadding);
    // At the design width this gives 281 - 72 - 8 = 201, the label's original width. The height
    // has to be asked for this final width, as wrapping depends on it.
    const int commentsWidth = panelWidth - Comments->x() - 8;
    const int commentsHeight = std::max(25, Comments->heightForWidth(commentsWidth));
    Comments->setGeometry(Comments->x(), Comments->y(), commentsWidth, commentsHeight);
    // The comments line starts at y 104, so the panel grows once that line is taller than 161 -
    // 104 - 16 = 41 pixels.
    const int panelHeight = std::max(kDesignPanelHeight, Comments->y() + commentsHeight + kPadding);
    Panel1->setGeometry(8, 8, panelWidth, panelHeight);
    // The offsets reproduce the constructor's layout at the design size: the button lands at (281
    // + 16 - 75) / 2 = 111 and 8 + 161 + 11 = 180, and the window becomes 298 by 213. Change them
    // together with the numbers there.
    OKButton->move((panelWidth + 16 - OKButton->width()) / 2, 8 + panelHeight + 11);
    setFixedSize(panelWidth + 17, 8 + panelHeight + 44);
}

void TAboutBox::CommentsClick()
{
    // The text as shown is the address; text that is no address opens nothing.
    const QUrl url(Comments->text(), QUrl::StrictMode);
    // The scheme test is needed because a plain word such as "Comments." is a valid relative URL.
    if (url.isValid() && !url.scheme().isEmpty())
        QDesktopServices::openUrl(url);
}

void TAboutBox::OKButtonClick()
{
    accept();
}

// Only a left button release on the comments line is consumed; everything else goes on to QDialog.
bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Comments && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        CommentsClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
