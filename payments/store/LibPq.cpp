/*
 * Looks up PostgreSQL client functions by name at run time and hands them out as a table of
 * pointers. The first call of libPq() loads the library and fills the table; later calls return
 * that same table, so a failed load is not tried again. ready() tells whether the pointers can be
 * called.
 */
#include "payments/store/LibPq.h"

#include <QLibrary>

bool LibPq::ready() const
{
    // A function added to the struct needs a line here and a resolve() below.
    return exec && execParams && resultStatus && resultErrorField && errorMessage && clear && ntuples && getisnull
        && getvalue && getlength && putCopyData && putCopyEnd && getResult && transactionStatus;
}

const LibPq &libPq()
{
    static const LibPq functions = [] {
        // The same library (soname libpq.so.5) as the driver's: when a store
        // is open it is already loaded, and this only finds it.
        QLibrary library(QStringLiteral("pq"), 5);
        LibPq found;
        if (!library.load())
            return found;
        const auto resolve = [&library](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
        };
        resolve(found.exec, "PQexec");
        resolve(found.execParams, "PQexecParams");
        resolve(found.resultStatus, "PQresultStatus");
        resolve(found.resultErrorField, "PQresultErrorField");
        resolve(found.errorMessage, "PQerrorMessage");
        resolve(found.clear, "PQclear");
        resolve(found.ntuples, "PQntuples");
        resolve(found.getisnull, "PQgetisnull");
        resolve(found.getvalue, "PQgetvalue");
        resolve(found.getlength, "PQgetlength");
        resolve(found.putCopyData, "PQputCopyData");
        resolve(found.putCopyEnd, "PQputCopyEnd");
        resolve(found.getResult, "PQgetResult");
        resolve(found.transactionStatus, "PQtransactionStatus");
        // Destroying the QLibrary object does not unload the library, so the pointers stay valid.
        return found;
    }();
    return functions;
}
