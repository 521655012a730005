#pragma once

#include "payments/leftovers/Leftovers.h"

#include <QString>
#include <QTemporaryDir>

// The working files of one send (one contractor or a whole run): the
// invoice PDF and the Solo form PDF that the mail attaches. They hold GPs'
// names, NI numbers and pay, so they live in a folder of the user's own,
// mode 0700, under the runtime folder (the temporary folder when there is
// none). Each contractor overwrites them; the folder and everything in it
// go when this object does, at the end of the send; after a kill, at the
// next start of a program (Leftovers.h).
class InvoiceWorkFolder
{
public:
    InvoiceWorkFolder();
    ~InvoiceWorkFolder();
    InvoiceWorkFolder(const InvoiceWorkFolder &) = delete;
    InvoiceWorkFolder &operator=(const InvoiceWorkFolder &) = delete;

    // False when the folder could not be made; error() says why.
    bool isValid() const { return m_dir.isValid(); }
    QString error() const;
    QString path() const { return m_dir.path(); }

    QString invoicePath() const;   // payment.pdf in the folder
    QString soloPath() const;      // solo.pdf in the folder

    // Writes one of the folder's files over what it held. The files only
    // live for the send, so nothing waits for the disk (a saved PDF does):
    // that wait, twice a contractor, was most of a send run's own time.
    static bool write(const QString &path, const QByteArray &bytes, QString *error);

private:
    LeftoverEntry m_listed;   // before the folder, so it is forgotten only after the folder is gone
    QTemporaryDir m_dir;
};
