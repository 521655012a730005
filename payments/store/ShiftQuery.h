#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

class PaymentStore;
struct sqlite3;
struct sqlite3_stmt;
struct pg_result;

// The shift query: one contractor's Details rows with, in this order, recno,
// DataSet, Shift_Date, Location, Shift, Times, Rate, Total, Adj_Time,
// AdjustmentRate, Adjustment, Net, Notes, then every column of Details again.
// Adj_Time, Adjustment and Net are worked out by the database with real
// division and are never rounded. Rows come in storage order (recno).
QString shiftQueryStatement();

// Prepares and runs the shift query on query, which must have been built on
// the store's database() (set it forward-only first when it is only read
// once from the top). Data set and contractor id are bound, and compare
// without regard to case. On failure returns false with the database's
// reason in *error.
// A column's name as the statement spells it: PostgreSQL gives every name
// in lower case, and the names reach the screen.
QString shiftQueryColumnName(const QString &name);

bool openShiftQuery(QSqlQuery &query, const QString &dataSet, const QString &contractorId, QString *error);

// The same as a new query on the store's database.
QSqlQuery shiftQuery(const PaymentStore &store, const QString &dataSet, const QString &contractorId,
                     QString *error, bool forwardOnly = false);

// Every column of Headers for one data set, in surname order (contractors
// who share one in the order they were stored): the order of the invoice run
// and of vorpay pay. With columns, only those, in their
// order (names the code gives, quoted as the driver quotes them).
QString headersBySurnameStatement(const QStringList &columns = {});
bool openHeadersBySurname(QSqlQuery &query, const QString &dataSet, QString *error);

// The rows of that statement (HeadersBySurnameReader.cpp), each the record a
// QSqlQuery over it gives (the same fields, values and value types). On SQLite they are read
// straight from the library: through Qt SQL every text was turned into
// UTF-16 by SQLite and each row was copied twice, 8 of vorpay pay's 64 ms on
// a 100,000-shift month. With columns, each record holds only those of them
// that Headers has: a command that prints a few columns need not read the
// addresses (3 ms of vorpay pay's 70). Either way the rows come in surname
// order. False with the database's reason in *error.
bool readHeadersBySurname(const PaymentStore &store, const QString &dataSet, QList<QSqlRecord> *rows,
                          QString *error, const QStringList &columns = {});

// The same rows as values alone: *fields describes the columns (the record
// of the first row; empty when there is none) and each row holds its values
// in that order. For a pass that reads a few values of every contractor: a
// record a row, whose every look-up copies a field, cost a tenth of vorpay
// pay beside the query.
bool readHeaderValuesBySurname(const PaymentStore &store, const QString &dataSet, QSqlRecord *fields,
                               QList<QVariantList> *rows, QString *error, const QStringList &columns = {});

// The Headers row of one contractor (data set and id compare without regard
// to case; of ids that differ only in case, the first in surname order).
// Returns false with the database's reason in *error when the query fails,
// and false with an empty *error when there is no such contractor.
bool findContractor(const PaymentStore &store, const QString &dataSet, const QString &contractorId,
                    QSqlRecord *header, QString *error);

// Net, superfee and nonsuperfee of every shift of a data set with the id of
// its contractor, ordered by id and then storage order, so that each
// contractor's rows come together and add up in the same order as through
// the shift query. Net is the shift query's expression. For passes over a
// whole data set, where running the shift query per contractor would fetch
// every column of every row.
QString shiftAmountsOfDataSetStatement();

// The rows of shiftAmountsOfDataSetStatement(), or of the dialect's summed
// statement, read straight from SQLite or PostgreSQL's client library
// (ShiftAmountsCursor.cpp): the pass over a whole data set reads every
// shift, and a QVariant per value through Qt SQL cost more than the
// database's own work. Columns: 0 id,
// 1 Net, 2 superfee, 3 nonsuperfee. Values are what Qt SQL would give: a
// stored number as a double, NULL as null, anything else as text. Mostly
// each contractor comes as one row that the database has already added up
// in the same order, so adding the rows gives the same doubles: always on
// PostgreSQL, and on SQLite unless a shift holds something other than a
// number or NULL in those columns or SQLite would not read the rows in
// record order (a store without the DetailsAmounts index): then every shift
// comes as its own row.
class ShiftAmountsCursor
{
public:
    // How a large month's sums are read on SQLite: in parts on several
    // connections at once, or in one pass on the store's, for a caller that
    // keeps the other cores busy itself.
    enum class Reading { InParts, OnePass };

    explicit ShiftAmountsCursor(const PaymentStore &store, Reading reading = Reading::InParts);
    ~ShiftAmountsCursor();
    ShiftAmountsCursor(const ShiftAmountsCursor &) = delete;
    ShiftAmountsCursor &operator=(const ShiftAmountsCursor &) = delete;

    // Runs the statement for one data set (bound, compared without regard
    // to case). False with the database's reason in *error.
    bool open(const QString &dataSet, QString *error);
    // Moves to the next row: false after the last one, and false with
    // *error set when reading failed.
    bool next(QString *error);

    bool isNull(int column) const;
    bool isNumber(int column) const;
    double number(int column) const;   // for a number
    QString text(int column) const;    // for anything else
    // The raw bytes of the id (UTF-8), valid until next(): to tell cheaply
    // whether a row has the same id as the one before.
    QByteArrayView idBytes() const;

private:
    void close();

    bool openSummed(sqlite3 *connection, const QByteArray &statement, const QString &dataSet, QString *error);
    bool openSummedInParts(sqlite3 *connection, const QByteArray &statement, const QString &dataSet,
                           QString *error);

public:
    // One contractor's sums as SQLite's shift_sums_in_order() gives them.
    struct Summed
    {
        QByteArray id;   // UTF-8
        double sums[3];
    };

private:

    const PaymentStore &m_store;
    const Reading m_reading;
    sqlite3_stmt *m_statement = nullptr;   // SQLite: the running statement, one row a shift
    QList<Summed> m_summed;                // SQLite: one row a contractor, read at open()
    bool m_readsSummed = false;            // SQLite: m_summed holds the rows
    pg_result *m_result = nullptr;         // PostgreSQL: every row, read at open()
    int m_row = -1;
};
