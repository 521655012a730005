#pragma once

#include "payments/review/ShiftEditing.h"

#include <QDialog>

class MessageService;
class PaymentStore;
class QButtonGroup;
class QFrame;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class ShiftQueryModel;
struct MainState;

// The shift record editor: a modal dialog on one row of the detail window's
// shift query, or on a new shift. The detail window sets its caption and the
// row or the new shift's values, then runs it; OK stores the row (and
// reopens the shift query), Cancel stores nothing. A value OK refuses leaves
// the dialog open with a message. The rules live in ShiftEditing.h; this
// class only moves texts between the boxes and those functions.
class TEditDetail : public QDialog
{
    Q_OBJECT
public:
    TEditDetail(MainState &state, PaymentStore &store, MessageService &messages, ShiftQueryModel &shifts,
                QWidget *parent = nullptr);

    // The row of the shift query the next show loads and OK updates.
    void setCurrentRow(int row)
    {
        m_row = row;
        m_adding = false;
    }
    int currentRow() const { return m_row; }
    // The next show loads these values instead, and OK inserts them as a new
    // shift of the contractor; addedRecno() is then its record number.
    void setNewShift(const ShiftRecordValues &values, const QString &contractorId)
    {
        m_newShift = values;
        m_newContractorId = contractorId;
        m_adding = true;
        m_addedRecno = -1;
    }
    int addedRecno() const { return m_addedRecno; }

    // The boxes as they stand, masked boxes read as fixed-width texts.
    ShiftEditorTexts texts() const;

    QLineEdit *dt = nullptr;
    QLineEdit *location = nullptr;
    QLineEdit *shift = nullptr;
    QLineEdit *tm = nullptr;
    QLineEdit *rate = nullptr;
    QLineEdit *total = nullptr;
    QLineEdit *edAdjTime = nullptr;
    QLineEdit *edAdjRate = nullptr;
    QGroupBox *rgAdjExtra = nullptr;
    QRadioButton *rbExtraPayment = nullptr;
    QRadioButton *rbDeduction = nullptr;
    QLineEdit *notes = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    QLabel *lblNet = nullptr;
    QLabel *lblChanged = nullptr;   // "Changed by USER at TIME UTC" for a shift changed since import

public Q_SLOTS:
    void FormShow();
    void OKBtnClick();
    void totalChange();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The status line of a stored shift: who added or last changed it, and when.
    QString changedText(int recno) const;
    // The key filter of the number boxes: true when the key is swallowed.
    bool rateKeyPress(QKeyEvent *event);
    void setExtra(int extra);
    QLineEdit *boxOf(ShiftEditorBox box) const;
    // OK's write: the update of the row, or the insert of the new shift.
    bool storeValues(const ShiftRecordValues &values);

    MainState &m_state;
    PaymentStore &m_store;
    MessageService &m_messages;
    ShiftQueryModel &m_shifts;
    QButtonGroup *m_extraGroup = nullptr;
    int m_row = -1;
    bool m_adding = false;
    ShiftRecordValues m_newShift;
    QString m_newContractorId;
    int m_addedRecno = -1;
};
