/*
 * Loads one shift into text boxes, previews its net payment while it is edited, and writes it back
 * on OK. The caller first chooses a stored row or a new shift and then shows the dialog, and
 * showEvent fills the boxes through FormShow. On OK the texts are collected by texts(), checked
 * and converted by readEditorTexts, and handed to storeValues, after which the shift query is
 * reopened. The m_adding flag selects between the two modes both when loading and when storing, so
 * it must not change while the dialog is open.
 */
#include "payments/ui/review/ShiftEditor.h"

#include "common/messages/MessageService.h"
#include "payments/review/ShiftQueryModel.h"
#include "payments/state/MainState.h"
#include "payments/store/AuditLog.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace {

// Masks of the date and adjustment time boxes: a required digit (9) after an
// optional one (0), so a one-digit day or hour can be typed; unfilled places
// show as "_".
const char kDateMask[] = "90/90/99;_";
const char kTimeMask[] = "90:99;_";

// The buddy makes the "&" letter of the caption an Alt shortcut that moves the focus to the box,
// so the box has to be created before its label.
QLabel *label(QWidget *parent, const char *name, const char *caption, int x, int y, QWidget *buddy)
{
    auto *l = new QLabel(QString::fromLatin1(caption), parent);
    l->setBuddy(buddy);
    l->setObjectName(QString::fromLatin1(name));
    l->move(x, y);
    l->adjustSize();
    return l;
}

QLineEdit *edit(QWidget *parent, const char *name, int x, int y, int width)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(x, y, width, 21);
    return e;
}

} // namespace

TEditDetail::TEditDetail(MainState &state, PaymentStore &store, MessageService &messages, ShiftQueryModel &shifts,
                         QWidget *parent)
    : QDialog(parent), m_state(state), m_store(store), m_messages(messages), m_shifts(shifts)
{
    setObjectName(QStringLiteral("EditDetail"));
    setFixedSize(516, 396);
    // Set before any child is made: the labels inherit this font and label() measures them with it
    // at once. The size is in pixels, like the fixed coordinates below.
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);

    auto *Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 497, 321);

    dt = edit(this, "dt", 64, 16, 73);
    label(this, "Label1", "&Date:", 34, 20, dt);
    dt->setInputMask(QString::fromLatin1(kDateMask));
    location = edit(this, "location", 64, 40, 233);
    label(this, "Label2", "&Location:", 16, 44, location);
    shift = edit(this, "shift", 64, 64, 233);
    label(this, "Label3", "S&hift:", 36, 68, shift);
    tm = edit(this, "tm", 64, 88, 233);
    label(this, "Label4", "T&imes:", 29, 92, tm);
    rate = edit(this, "rate", 64, 112, 233);
    label(this, "Label5", "&Rate:", 34, 116, rate);
    rate->setMaxLength(15);
    total = edit(this, "total", 64, 136, 233);
    label(this, "Label6", "&Total:", 33, 140, total);
    total->setMaxLength(15);

    auto *GroupBox1 = new QGroupBox(QStringLiteral("Adjustment"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(24, 168, 465, 145);
    edAdjTime = edit(GroupBox1, "edAdjTime", 48, 20, 57);
    label(GroupBox1, "Label8", "Ti&me:", 16, 24, edAdjTime);
    edAdjTime->setInputMask(QString::fromLatin1(kTimeMask));
    edAdjRate = edit(GroupBox1, "edAdjRate", 48, 48, 225);
    label(GroupBox1, "Label9", "R&ate:", 18, 52, edAdjRate);
    edAdjRate->setMaxLength(15);

    // A radio group of two columns; "no choice" is a state of its own.
    rgAdjExtra = new QGroupBox(GroupBox1);
    rgAdjExtra->setObjectName(QStringLiteral("rgAdjExtra"));
    rgAdjExtra->setGeometry(48, 72, 401, 33);
    rbExtraPayment = new QRadioButton(QStringLiteral("E&xtra Payment"), rgAdjExtra);
    rbExtraPayment->setObjectName(QStringLiteral("rbExtraPayment"));
    rbExtraPayment->setGeometry(8, 8, 190, 19);
    rbDeduction = new QRadioButton(QStringLiteral("Ded&uction"), rgAdjExtra);
    rbDeduction->setObjectName(QStringLiteral("rbDeduction"));
    rbDeduction->setGeometry(206, 8, 190, 19);
    m_extraGroup = new QButtonGroup(this);
    m_extraGroup->addButton(rbExtraPayment, 1);
    m_extraGroup->addButton(rbDeduction, -1);

    notes = edit(GroupBox1, "notes", 48, 108, 401);
    label(GroupBox1, "Label7", "&Notes:", 13, 112, notes);

    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(23, 340, 75, 25);
    // Enter in a text box presses this button, so it starts the check and the store.
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(111, 340, 75, 25);

    lblNet = new QLabel(QStringLiteral("Net Payment: "), this);
    lblNet->setObjectName(QStringLiteral("lblNet"));
    QFont bold = font;
    bold.setBold(true);
    bold.setPixelSize(16);
    lblNet->setFont(bold);
    lblNet->setGeometry(224, 342, 280, 20);

    // Who changed the shift last, when it has been changed since its import.
    lblChanged = new QLabel(this);
    lblChanged->setObjectName(QStringLiteral("lblChanged"));
    lblChanged->setGeometry(23, 372, 480, 18);

    // Each call links one box to the next. A box added in the middle needs both of its
    // neighbouring links changed.
    setTabOrder(dt, location);
    setTabOrder(location, shift);
    setTabOrder(shift, tm);
    setTabOrder(tm, rate);
    setTabOrder(rate, total);
    setTabOrder(total, edAdjTime);
    setTabOrder(edAdjTime, edAdjRate);
    setTabOrder(edAdjRate, rbExtraPayment);
    setTabOrder(rbExtraPayment, rbDeduction);
    setTabOrder(rbDeduction, notes);
    setTabOrder(notes, OKBtn);
    setTabOrder(OKBtn, CancelBtn);

    // Key presses in these three boxes reach eventFilter before the box itself handles them.
    for (QLineEdit *box : {rate, total, edAdjRate})
        box->installEventFilter(this);
    // Only these boxes refresh the preview as they change; typing in rate leaves lblNet as it
    // stands. The signal also fires for setText, so FormShow triggers it while the boxes are still
    // partly loaded.
    for (QLineEdit *box : {total, edAdjTime, edAdjRate})
        connect(box, &QLineEdit::textChanged, this, &TEditDetail::totalChange);
    // buttonClicked comes from a click, not from setChecked, so setExtra does not refresh the
    // preview by itself.
    connect(m_extraGroup, &QButtonGroup::buttonClicked, this, &TEditDetail::totalChange);
    connect(OKBtn, &QPushButton::clicked, this, &TEditDetail::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// A spontaneous show comes from the window system, for example when a minimised window is
// restored. Loading then would overwrite what the user has typed, so only a show made by the
// program runs FormShow.
void TEditDetail::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        // Centred on the screen, not over the detail window.
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        FormShow();
    }
}

// Does not look at watched, because the filter is installed on the number boxes alone. Installing
// it on another box would apply the number rule there too. Returning true keeps the key from the
// box.
bool TEditDetail::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && rateKeyPress(static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool TEditDetail::rateKeyPress(QKeyEvent *event)
{
    // rate, total and edAdjRate take digits, ".", "-" and backspace; any
    // other typed character is swallowed (true).
    const QString typed = event->text();
    // Keys that type nothing, such as the arrows, have an empty text and pass through.
    return typed.size() == 1 && !numberKeyAccepted(typed.at(0));
}

void TEditDetail::setExtra(int extra)
{
    // An exclusive group cannot be cleared; lift it for a moment.
    m_extraGroup->setExclusive(false);
    // 1 checks Extra Payment and -1 checks Deduction. 0 clears both, and texts() reads that state
    // back as 0.
    rbExtraPayment->setChecked(extra == 1);
    rbDeduction->setChecked(extra == -1);
    m_extraGroup->setExclusive(true);
}

// The masked boxes are read with displayText because text() drops the blank characters and with
// them the column positions: an hour box showing "_7:30" would come back from text() as "7:30".
// The other boxes are taken as typed; no checking happens here, so the result may hold
// half-finished values.
ShiftEditorTexts TEditDetail::texts() const
{
    ShiftEditorTexts t;
    t.dt = fixedWidthMaskText(dt->displayText(), QLatin1Char('_'), QLatin1Char('/'));
    t.location = location->text();
    t.shift = shift->text();
    t.tm = tm->text();
    t.rate = rate->text();
    t.total = total->text();
    t.edAdjTime = fixedWidthMaskText(edAdjTime->displayText(), QLatin1Char('_'), QLatin1Char(':'));
    t.edAdjRate = edAdjRate->text();
    t.extra = rbExtraPayment->isChecked() ? 1 : rbDeduction->isChecked() ? -1 : 0;
    t.notes = notes->text();
    return t;
}

// Needs setCurrentRow or setNewShift to have been called first, since one of them supplies the
// source. It overwrites every box, so unsaved typing is lost when it runs.
void TEditDetail::FormShow()
{
    const ShiftEditorTexts t = m_adding ? editorTextsOf(m_newShift) : editorTextsOf(m_shifts.record(m_row));
    dt->setText(t.dt);
    location->setText(t.location);
    shift->setText(t.shift);
    tm->setText(t.tm);
    rate->setText(t.rate);
    total->setText(t.total);
    notes->setText(t.notes);
    edAdjTime->setText(t.edAdjTime);
    edAdjRate->setText(t.edAdjRate);
    setExtra(t.extra);
    // A new shift has no record number yet, hence no history to look up.
    lblChanged->setText(m_adding ? QString() : changedText(m_shifts.recnoAt(m_row)));
    dt->setFocus();
    dt->setCursorPosition(0);
    // Run once more after all boxes are filled: the radio buttons send no signal when set from
    // code, and setText sends none when the text is unchanged.
    totalChange();
}

// A failed read is reported in the label itself and does not stop the editing. A shift without an
// audit entry gives an empty text. Any action other than kAuditShiftAdd is worded as "Changed".
QString TEditDetail::changedText(int recno) const
{
    AuditEntry last;
    bool found = false;
    QString error;
    if (!latestShiftAudit(m_store, m_state.CurrentDataSet, recno, &last, &found, &error))
        return QStringLiteral("The history of this shift cannot be read: %1").arg(error);
    if (!found)
        return QString();
    return QStringLiteral("%1 by %2 at %3 UTC")
        .arg(last.action == kAuditShiftAdd ? QStringLiteral("Added") : QStringLiteral("Changed"), last.userText(),
             last.timeText());
}

// Works on the unchecked texts, so it is called with incomplete input too. The label is resized
// because the new text may be wider than the last.
void TEditDetail::totalChange()
{
    lblNet->setText(netPreviewText(texts()));
    lblNet->adjustSize();
}

void TEditDetail::OKBtnClick()
{
    const ShiftEditorTexts t = texts();
    ShiftRecordValues values;
    QString refused;
    ShiftEditorBox box = ShiftEditorBox::None;
    if (!readEditorTexts(t, &values, &refused, &box)) {
        // Nothing is written, and the dialog stays open for a correction.
        m_messages.showMessage(refused);
        boxOf(box)->setFocus();
        return;
    }
    // Must come before the reopen: storeValues finds the shift through its row number, and a
    // reopened query may hold other rows in that place.
    const bool stored = storeValues(values);
    // The grid shows what is stored, after a failure too.
    QString error;
    m_shifts.reopen(&error);
    // From here the dialog closes in either case. Accepted means the write succeeded; a failed
    // write gives the same result as Cancel, after its message.
    done(stored ? QDialog::Accepted : QDialog::Rejected);
}

// Date and None both lead to dt, so the caller gets a box to focus for every value.
QLineEdit *TEditDetail::boxOf(ShiftEditorBox box) const
{
    switch (box) {
    case ShiftEditorBox::Rate: return rate;
    case ShiftEditorBox::Total: return total;
    case ShiftEditorBox::AdjustmentTime: return edAdjTime;
    case ShiftEditorBox::AdjustmentRate: return edAdjRate;
    case ShiftEditorBox::None:
    case ShiftEditorBox::Date: break;
    }
    return dt;
}

// Returns true only when the shift was written. On failure auditRefused selects the message: the
// error text itself when it is set, otherwise a fixed lead with the SQL statement.
bool TEditDetail::storeValues(const ShiftRecordValues &values)
{
    QString error;
    bool auditRefused = false;
    if (m_adding) {
        // A negative number means the insert failed. The member keeps the result so that the
        // caller can read addedRecno() after the dialog has closed.
        m_addedRecno = storeNewShift(m_store, m_state.CurrentDataSet, m_newContractorId, values, &error, &auditRefused);
        // An empty error: the store has already said why.
        if (m_addedRecno < 0 && !error.isEmpty())
            m_messages.showMessage(auditRefused ? error : QStringLiteral("SQL Error: %1").arg(reviewInsertStatement()));
        return m_addedRecno >= 0;
    }
    // The row is turned into a record number only now, so the shift query must not be reordered or
    // reopened between the show and OK.
    if (storeShiftEdit(m_store, m_state.CurrentDataSet, m_shifts.recnoAt(m_row), values, &error, &auditRefused))
        return true;
    m_messages.showMessage(auditRefused ? error : QStringLiteral("Error updating data: %1").arg(reviewUpdateStatement()));
    return false;
}
