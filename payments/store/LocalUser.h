#pragma once

#include <QString>

// Who this program runs as, for the rows that record a person: the
// operating-system login (from the account database, else $USER) and the
// computer's name.
QString localLoginName();
QString localHostName();
