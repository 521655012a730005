/*
 * Runs a private PostgreSQL server as a child process and makes databases on it for tests. start()
 * finds the server programs, clears folders left by dead runs, makes its own folder, fills it with
 * initdb and calls launch() with a free port until the server reports ready. The folder outlives a
 * failed launch, so the log can still be read for the error text and another port can be tried on
 * the same data. When the test runs as root, programs go through setpriv to a system account,
 * which must first own the folder. createDatabase() needs a running server, and stop() ends the
 * process before its folder goes.
 */
#include "tests/support/PostgresServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <QVersionNumber>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kServerUser = QStringLiteral("postgres");

const char kProgramsVariable[] = "VOR_TEST_POSTGRES_BIN";

// Both programs are needed from the same folder: initdb makes the cluster, and postgres is then
// started directly as the child process.
bool holdsServerPrograms(const QString &bin)
{
    return QFileInfo(bin + QStringLiteral("/initdb")).isExecutable()
        && QFileInfo(bin + QStringLiteral("/postgres")).isExecutable();
}

// VOR_TEST_POSTGRES_BIN names the folder, if it is set (a test of what a run
// without a server does sets it to one that holds none). Otherwise: Debian
// keeps each major version apart, and the newest wins; elsewhere the
// programs are on PATH.
QString findServerPrograms()
{
    // A set variable decides alone: if its folder lacks either program the result is empty, with
    // no fall back to the installed versions or PATH.
    if (qEnvironmentVariableIsSet(kProgramsVariable)) {
        const QString bin = qEnvironmentVariable(kProgramsVariable);
        return holdsServerPrograms(bin) ? bin : QString();
    }
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QList<QVersionNumber> found;
    for (const QString &name : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A folder name that does not begin with a number gives a null version and is passed over.
        const QVersionNumber version = QVersionNumber::fromString(name);
        const QString bin = versions.filePath(name + QStringLiteral("/bin"));
        if (!version.isNull() && holdsServerPrograms(bin))
            found.append(version);
    }
    if (!found.isEmpty()) {
        // Versions compare by number, not as text: 16 beats 9.6, although "9.6" sorts after "16".
        const QVersionNumber newest = *std::max_element(found.cbegin(), found.cend());
        return versions.filePath(newest.toString() + QStringLiteral("/bin"));
    }
    const QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
    if (initdb.isEmpty())
        return QString();
    // An initdb on PATH is not enough by itself; postgres must lie beside it.
    const QString bin = QFileInfo(initdb).absolutePath();
    return holdsServerPrograms(bin) ? bin : QString();
}

// A zombie counts as gone: nothing may reap an orphaned server for a while.
bool processIsAlive(qint64 pid)
{
    // Also covers firstNumberIn() giving 0 for a line that is not a number.
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The line reads like "812 (name) S 1 ...", and the name may itself hold spaces and brackets.
    // Searching for the last bracket finds the real end of the name; the state letter stands two
    // places after it.
    const qsizetype end = line.lastIndexOf(')');
    if (end < 0 || end + 2 >= line.size())
        return false;
    const char state = line.at(end + 2);
    return state != 'Z' && state != 'X';
}

// Gives -1 when the file cannot be opened but 0 when its first line is not a number.
// removeAbandonedFolders() keeps a folder for the first and treats the second as a server that is
// gone.
qint64 firstNumberIn(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readLine().trimmed().toLongLong();
}

// Where the cluster's folder goes. Qt gives no temporary folder for a TMPDIR
// that does not exist; a server run as another user needs one it can reach.
QString folderBase(bool forServerUser)
{
    const QString tmp = QStringLiteral("/tmp");
    const QString base = QDir::tempPath();
    if (base.isEmpty() || !QFileInfo(base).isDir())
        return tmp;
    if (forServerUser) {
        // Walks from the folder up to the root, since the server user needs search permission on
        // each level. A base of /root/tmp with /root at mode 700 fails at /root, so /tmp is used
        // instead.
        for (QDir dir(QFileInfo(base).absoluteFilePath());; dir.cdUp()) {
            struct stat info;
            if (::stat(QFile::encodeName(dir.absolutePath()).constData(), &info) != 0 || !(info.st_mode & S_IXOTH))
                return tmp;
            if (dir.isRoot())
                break;
        }
    }
    return base;
}

// Folders are named vor-pg-<owner pid>-<random>. A test that crashed or was
// killed left its folder (about 40 MB) behind; its server dies with it.
void removeAbandonedFolders(const QString &base)
{
    // Must match the folder name built in start(): the captured number is the owner's pid, and the
    // last part is what QTemporaryDir puts in place of XXXXXX.
    static const QRegularExpression pattern(QStringLiteral("^vor-pg-(\\d+)-\\w+$"));
    const QDir temp(base);
    for (const QFileInfo &entry : temp.entryInfoList({QStringLiteral("vor-pg-*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = pattern.match(entry.fileName());
        if (!match.hasMatch())
            continue;
        const qint64 owner = match.captured(1).toLongLong();
        // Folders of this very process are left alone too, as another PostgresServer object here
        // may be using one.
        if (owner == QCoreApplication::applicationPid() || processIsAlive(owner))
            continue;
        const QString pidFile = entry.filePath() + QStringLiteral("/data/postmaster.pid");
        // The owner may be dead while its server is still shutting down, so the server's own pid
        // is checked as well. An unreadable pid file keeps the folder, because nothing then shows
        // that the server has gone. Without a pid file the folder is removed.
        if (QFileInfo::exists(pidFile)) {
            const qint64 server = firstNumberIn(pidFile);
            if (server < 0 || processIsAlive(server))
                continue;
        }
        // The dead server's last children may still be writing there for
        // a moment after it has gone.
        for (int attempt = 0; attempt < 30 && !QDir(entry.filePath()).removeRecursively(); ++attempt)
            QThread::msleep(100);
    }
}

// One free port now; someone may take it before the server binds it, which
// start() notices and retries.
int freePort()
{
    // Port 0 asks the system to pick one. The probe stops listening on return, which frees the
    // port for the server; 0 as the result means none was found.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

QString lastLines(const QByteArray &text, int count)
{
    // Trimming first keeps blank lines at the end from using up the count. With 20 lines and a
    // count of 15, mid(5) keeps the last 15.
    QList<QByteArray> lines = text.trimmed().split('\n');
    if (lines.size() > count)
        lines = lines.mid(lines.size() - count);
    return QString::fromLocal8Bit(lines.join('\n'));
}

} // namespace

PostgresServer::PostgresServer() = default;

PostgresServer::~PostgresServer()
{
    stop();
}

// The program to run comes first in the list, setpriv or the program itself, and callers take it
// off the front. The "--" ends setpriv's own options, so that a following -D reaches the server
// program.
QStringList PostgresServer::serverUserCommand(const QString &program, const QStringList &arguments) const
{
    if (!m_asServerUser)
        return QStringList{program} + arguments;
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(m_serverUid),
                       QStringLiteral("--regid=%1").arg(m_serverGid), QStringLiteral("--init-groups"),
                       QStringLiteral("--")}
        + QStringList{program} + arguments;
}

// Does nothing unless running as root. It changes the one path given, not what lies below it, so
// start() calls it for each entry.
bool PostgresServer::giveToServerUser(const QString &path, QString *whyNot) const
{
    if (!m_asServerUser)
        return true;
    if (::chown(QFile::encodeName(path).constData(), m_serverUid, m_serverGid) == 0)
        return true;
    *whyNot = QStringLiteral("cannot give %1 to the %2 user: %3").arg(path, kServerUser, QString::fromLocal8Bit(strerror(errno)));
    return false;
}

bool PostgresServer::runAsServerUser(const QString &program, const QStringList &arguments, QString *output)
{
    QStringList command = serverUserCommand(program, arguments);
    QProcess process;
    // The test's current directory may be one the server user cannot enter; the cluster's folder
    // has been given to that user.
    process.setWorkingDirectory(m_dir->path());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::MergedChannels);
    // takeFirst() shortens the list that start() receives by reference, so the program does not
    // turn up again among its own arguments.
    process.start(command.takeFirst(), command);
    if (!process.waitForStarted()) {
        *output = process.errorString();
        return false;
    }
    process.waitForFinished(-1);
    *output = lastLines(process.readAll(), 15);
    // Both checks are needed, as the exit code means nothing after a crash.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool PostgresServer::start(QString *whyNot)
{
    QString ignored;
    if (!whyNot)
        whyNot = &ignored;
    // A second start() drops the earlier cluster with its databases and begins with a new folder.
    stop();

    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        *whyNot = QStringLiteral("Qt's PostgreSQL driver QPSQL is not installed (Debian package libqt6sql6-psql)");
        return false;
    }
    m_binDir = findServerPrograms();
    if (m_binDir.isEmpty()) {
        *whyNot = qEnvironmentVariableIsSet(kProgramsVariable)
            ? QStringLiteral("no PostgreSQL server programs (initdb, postgres) in %1 (%2)")
                  .arg(qEnvironmentVariable(kProgramsVariable), QLatin1String(kProgramsVariable))
            : QStringLiteral("no PostgreSQL server programs (initdb, postgres) under /usr/lib/postgresql/*/bin "
                             "or on PATH (Debian package postgresql)");
        return false;
    }
    // PostgreSQL will not run as root.
    m_asServerUser = ::geteuid() == 0;
    if (m_asServerUser) {
        const struct passwd *account = ::getpwnam(kServerUser.toLocal8Bit().constData());
        if (!account) {
            *whyNot = QStringLiteral("running as root, and there is no %1 user to run the server as").arg(kServerUser);
            return false;
        }
        // The ids are copied because getpwnam() returns a static record that a later call may
        // overwrite.
        m_serverUid = account->pw_uid;
        m_serverGid = account->pw_gid;
    }

    const QString base = folderBase(m_asServerUser);
    removeAbandonedFolders(base);
    // The pid in the name lets a later run tell whether the folder's owner is still alive.
    m_dir = std::make_unique<QTemporaryDir>(
        base + QStringLiteral("/vor-pg-%1-XXXXXX").arg(QCoreApplication::applicationPid()));
    if (!m_dir->isValid()) {
        *whyNot = QStringLiteral("cannot make a folder for the server: %1").arg(m_dir->errorString());
        m_dir.reset();
        return false;
    }
    const QDir dir(m_dir->path());
    const QString passwordFile = dir.filePath(QStringLiteral("password"));
    {
        // The file object ends with this block, which flushes and closes the file before initdb
        // reads the password from it.
        QFile file(passwordFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(password().toUtf8() + '\n') < 0) {
            *whyNot = QStringLiteral("cannot write %1: %2").arg(passwordFile, file.errorString());
            stop();
            return false;
        }
    }
    if (!dir.mkdir(QStringLiteral("socket"))) {
        *whyNot = QStringLiteral("cannot make %1").arg(dir.filePath(QStringLiteral("socket")));
        stop();
        return false;
    }
    // QTemporaryDir makes a folder that its owner alone can enter, so without this the server user
    // could not reach anything inside. The data folder is missing here because initdb creates it
    // as that user.
    for (const QString &path : {dir.path(), passwordFile, dir.filePath(QStringLiteral("socket"))}) {
        if (!giveToServerUser(path, whyNot)) {
            stop();
            return false;
        }
    }

    QString output;
    const bool made = runAsServerUser(m_binDir + QStringLiteral("/initdb"),
                                      {QStringLiteral("-D"), dir.filePath(QStringLiteral("data")),
                                       QStringLiteral("-U"), user(), QStringLiteral("--auth=scram-sha-256"),
                                       QStringLiteral("--pwfile=") + passwordFile, QStringLiteral("-E"),
                                       QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
                                       QStringLiteral("--no-sync"), QStringLiteral("--no-instructions")},
                                      &output);
    // initdb alone reads this file, so it goes whether or not initdb succeeded.
    QFile::remove(passwordFile);
    if (!made) {
        *whyNot = QStringLiteral("initdb failed%1:\n%2")
                      .arg(m_asServerUser ? QStringLiteral(" (as user %1)").arg(kServerUser) : QString(), output);
        stop();
        return false;
    }

    // The port is free when chosen but may be taken before the server binds it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int port = freePort();
        if (port == 0) {
            *whyNot = QStringLiteral("no free port on 127.0.0.1");
            break;
        }
        if (launch(port, whyNot))
            return true;
        // Another port helps only when the port was taken; after any other failure the loop ends
        // and *whyNot keeps the message from launch().
        if (!logTail().contains(QLatin1String("Address already in use")))
            break;
    }
    stop();
    return false;
}

// Starts postgres on the given port and waits until it is ready. m_port is set on success alone;
// each failure leaves m_server empty and the folder in place, ready for another attempt.
bool PostgresServer::launch(int port, QString *whyNot)
{
    const QDir dir(m_dir->path());
    const QString dataDir = dir.filePath(QStringLiteral("data"));
    QStringList command = serverUserCommand(
        m_binDir + QStringLiteral("/postgres"),
        {QStringLiteral("-D"), dataDir, QStringLiteral("-p"), QString::number(port), QStringLiteral("-k"),
         dir.filePath(QStringLiteral("socket")), QStringLiteral("-c"), QStringLiteral("listen_addresses=127.0.0.1"),
         QStringLiteral("-c"), QStringLiteral("fsync=off"), QStringLiteral("-c"),
         QStringLiteral("synchronous_commit=off"), QStringLiteral("-c"), QStringLiteral("full_page_writes=off")});
    // The server goes when the test goes, however it ends. As root setpriv
    // must ask for that after changing user, which would clear it.
    if (m_asServerUser)
        command.insert(1, QStringLiteral("--pdeathsig=QUIT"));

    m_server = std::make_unique<QProcess>();
    m_server->setWorkingDirectory(dir.path());
    m_server->setStandardInputFile(QProcess::nullDevice());
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    // Appending keeps the output of earlier attempts. With merged channels the server's error
    // output lands in the same log.
    m_server->setStandardOutputFile(dir.filePath(QStringLiteral("server.log")), QIODevice::Append);
    // Runs in the child between fork and exec, and the setting survives the exec of postgres.
    if (!m_asServerUser)
        m_server->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGQUIT); });
    m_server->start(command.takeFirst(), command);
    if (!m_server->waitForStarted()) {
        *whyNot = QStringLiteral("cannot run the server: %1").arg(m_server->errorString());
        m_server.reset();
        return false;
    }

    // Ready when postmaster.pid's status line says so, as pg_ctl -w waits.
    const QString pidFile = dataDir + QStringLiteral("/postmaster.pid");
    QDeadlineTimer deadline(60000);
    // The 20 ms wait is also the pause between looks at the pid file, and it ends the loop as soon
    // as the server exits.
    while (m_server->state() != QProcess::NotRunning && !m_server->waitForFinished(20)) {
        QFile file(pidFile);
        if (file.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = file.readAll().split('\n');
            // The first line must be this child's pid, so a file from an earlier attempt does not
            // count; setpriv replaces itself with postgres and so keeps the pid. The status is the
            // eighth line, hence more than 7 lines, and is trimmed because PostgreSQL pads it with
            // spaces.
            if (lines.size() > 7 && lines.at(0).trimmed().toLongLong() == m_server->processId()
                && lines.at(7).trimmed() == "ready") {
                m_port = port;
                return true;
            }
        }
        // Checked after the file is read, so a server that became ready in the last round is still
        // accepted.
        if (deadline.hasExpired()) {
            *whyNot = QStringLiteral("the server was not ready within a minute on port %1:\n%2").arg(port).arg(logTail());
            endServer();
            return false;
        }
    }
    *whyNot = QStringLiteral("the server stopped while starting on port %1:\n%2").arg(port).arg(logTail());
    m_server.reset();
    return false;
}

// The server ends first because it still writes to the folder. Calling this with nothing started
// does no harm. m_databases keeps counting, so names stay unique across restarts.
void PostgresServer::stop()
{
    endServer();
    m_dir.reset();
    m_port = 0;
}

void PostgresServer::endServer()
{
    if (m_server && m_server->state() != QProcess::NotRunning) {
        // SIGQUIT: immediate shutdown; the server ends its sessions first.
        ::kill(static_cast<pid_t>(m_server->processId()), SIGQUIT);
        // A server that ignores SIGQUIT for 30 seconds is killed outright, and the last wait has
        // no limit so that the process is reaped before m_server goes.
        if (!m_server->waitForFinished(30000)) {
            m_server->kill();
            m_server->waitForFinished(-1);
        }
    }
    m_server.reset();
}

bool PostgresServer::isRunning() const
{
    return m_server && m_server->state() == QProcess::Running;
}

QString PostgresServer::createDatabase(QString *error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    if (!isRunning()) {
        *error = QStringLiteral("the PostgreSQL test server is not running");
        return QString();
    }
    // The counter rises even when creation then fails, so a name is not tried twice.
    const QString name = QStringLiteral("vor_test_%1").arg(++m_databases);
    // The object's address in the name keeps two servers in one process from sharing a connection.
    const QString connection = QStringLiteral("vor-test-server-%1").arg(reinterpret_cast<quintptr>(this), 0, 16);
    bool made = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(host());
        db.setPort(m_port);
        db.setUserName(user());
        db.setPassword(password());
        // A connection needs an existing database, and initdb creates this one.
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open()) {
            *error = QStringLiteral("cannot connect to the test server: %1").arg(db.lastError().text());
        } else {
            QSqlQuery query(db);
            made = query.exec(QStringLiteral("CREATE DATABASE %1").arg(name));
            if (!made)
                *error = QStringLiteral("cannot create database %1: %2").arg(name, query.lastError().text());
        }
        db.close();
    }
    // The QSqlDatabase and QSqlQuery objects must be gone first, which the block above ensures;
    // otherwise Qt warns that the connection is still in use.
    QSqlDatabase::removeDatabase(connection);
    return made ? name : QString();
}

QString PostgresServer::address(const QString &database) const
{
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(user(), host()).arg(m_port).arg(database);
}

QString PostgresServer::folder() const
{
    return m_dir ? m_dir->path() : QString();
}

// Gives 0 when no server runs. As root it is still the pid of postgres, not of a separate setpriv
// process.
qint64 PostgresServer::processId() const
{
    return isRunning() ? m_server->processId() : 0;
}

// Depends on the folder and not on the process, so it still works after the server has exited,
// until stop() removes the folder.
QString PostgresServer::logTail() const
{
    if (!m_dir)
        return QString();
    QFile log(QDir(m_dir->path()).filePath(QStringLiteral("server.log")));
    if (!log.open(QIODevice::ReadOnly))
        return QStringLiteral("(no server log)");
    return lastLines(log.readAll(), 15);
}
