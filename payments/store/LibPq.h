#pragma once

#include <libpq-fe.h>

// The functions of PostgreSQL's client library that the store calls itself,
// taken from the copy Qt's PostgreSQL driver loads for a server store. The
// programs do not link the library: it brings Kerberos, LDAP and TLS
// libraries with it, and loading those at every start doubled the time of
// a small vorpay command on a SQLite store.
struct LibPq
{
    decltype(&::PQexec) exec = nullptr;
    decltype(&::PQexecParams) execParams = nullptr;
    decltype(&::PQresultStatus) resultStatus = nullptr;
    decltype(&::PQresultErrorField) resultErrorField = nullptr;
    decltype(&::PQerrorMessage) errorMessage = nullptr;
    decltype(&::PQclear) clear = nullptr;
    decltype(&::PQntuples) ntuples = nullptr;
    decltype(&::PQgetisnull) getisnull = nullptr;
    decltype(&::PQgetvalue) getvalue = nullptr;
    decltype(&::PQgetlength) getlength = nullptr;
    decltype(&::PQputCopyData) putCopyData = nullptr;
    decltype(&::PQputCopyEnd) putCopyEnd = nullptr;
    decltype(&::PQgetResult) getResult = nullptr;
    decltype(&::PQtransactionStatus) transactionStatus = nullptr;

    // Every function was found.
    bool ready() const;
};

// The library's functions, found once; ready() is false when the library
// cannot be loaded (then no PostgreSQL store can be open either).
const LibPq &libPq();
