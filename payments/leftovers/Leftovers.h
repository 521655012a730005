#pragma once

#include <QString>

// Files and folders a program makes for a while and removes itself when done
// (a send run's working folder with the invoice PDFs, a backup or the copy
// kept before an import while it is written). They hold GPs' pay and
// personal data. A program killed meanwhile cannot remove them, so each is
// listed, while it exists, in a folder of the user's own
// (leftoversRegister()), under the process's number; at its next start each
// program removes what a process that is gone left behind.

// Lists path as this process's for as long as the object lives. Only a
// path whose name says what it is (markedAsLeftover()) is ever removed.
class LeftoverEntry
{
public:
    LeftoverEntry() = default;
    explicit LeftoverEntry(const QString &path);
    ~LeftoverEntry();
    LeftoverEntry(const LeftoverEntry &) = delete;
    LeftoverEntry &operator=(const LeftoverEntry &) = delete;

    // Lists path (dropping any earlier one); done() forgets it, once the
    // path has been removed or has become a file to keep.
    void list(const QString &path);
    void done();

private:
    QString m_record;
};

// The folder of the list.
QString leftoversRegister();
// Texts one of which a leftover's file name holds: ".partial-" (a file
// being written under a passing name) or "VorPayments-send-" (a send's
// working folder).
bool markedAsLeftover(const QString &path);

// True when no process of this number runs on this computer.
bool processIsGone(qint64 pid);

// Removes every listed file or folder whose process is gone, and its entry.
// Returns how many were removed.
int removeLeftovers();
