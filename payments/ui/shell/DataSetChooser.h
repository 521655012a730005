#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

// "Avaliable Files": the list of stored data sets to choose from.
class TFList : public QDialog
{
    Q_OBJECT
public:
    explicit TFList(QWidget *parent = nullptr);

    QListWidget *lb = nullptr;      // sorted alphabetically
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

    // Adds an entry in its sorted place (alphabetical, ignoring case, as a
    // sorted list box orders them).
    void addEntry(const QString &text);
};
