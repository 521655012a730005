#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;

// The four strings the About box shows. A value left empty is missing and
// leaves its label's design text.
struct VersionInfo
{
    std::optional<QString> productName;
    std::optional<QString> fileVersion;
    std::optional<QString> legalCopyright;
    std::optional<QString> comments;
};

// What this build stores; std::nullopt when it stores nothing. The comments
// line is the build's web address, or else the address of the shipped guide.
std::optional<VersionInfo> builtInVersionInfo();
// The same rule over given texts (empty: not stored).
std::optional<VersionInfo> versionInfoFrom(const QString &productName, const QString &fileVersion,
                                           const QString &legalCopyright, const QString &comments);

// The shipped user guide beside the programs: guide/index.html.
QUrl onlineHelpUrl();

// The maker's name and the copyright line, as the system About shows them.
QString makerName();

// The About box of VorPayments. It reads the version information each time
// it is shown; tests hand it their own source.
class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    using VersionSource = std::function<std::optional<VersionInfo>()>;

    explicit TAboutBox(QWidget *parent = nullptr, VersionSource source = builtInVersionInfo);

public Q_SLOTS:
    void FormShow();
    void CommentsClick();
    void OKButtonClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Sizes the panel and the box to the texts now shown.
    void fitToTexts();

    VersionSource m_source;
    QFrame *Panel1 = nullptr;
    QLabel *ProgramIcon = nullptr;
    QLabel *ProductName = nullptr;
    QLabel *Version = nullptr;
    QLabel *Copyright = nullptr;
    QLabel *Comments = nullptr;
    QPushButton *OKButton = nullptr;
};
