/*
 * Shows messages and yes-or-no questions as modal boxes that block the caller until answered.
 */
#include "common/ui/MessageBoxService.h"

#include <QMessageBox>

void MessageBoxService::showMessage(const QString &text)
{
    QMessageBox::information(m_parent, appTitle(), text, QMessageBox::Ok);
}

bool MessageBoxService::askYesNo(const QString &text)
{
    // No is the default button, so Enter alone does not agree.
    return QMessageBox::question(m_parent, appTitle(), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No)
        == QMessageBox::Yes;
}
