// The throw-away PostgreSQL server the PostgreSQL runs of the tests use: it
// starts, runs unprivileged, hands out separate empty databases behind a
// password, stops without a trace, and goes with a test process that dies.

#include "tests/support/PostgresServer.h"
#include "tests/support/TestStores.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QUrl>
#include <QtTest>

#include <cstdio>
#include <pwd.h>
#include <unistd.h>

namespace {

// Set only in the child's environment; main() then acts as the helper instead of running the
// tests.
const char kHelperVariable[] = "VOR_TEST_PG_HELPER";

// An open QPSQL connection over TCP, closed and removed on destruction.
class Connection
{
public:
    // Qt registers connections by name and replaces an existing one of the same name, so the
    // counter gives each object its own and several can be open together.
    Connection(const QString &host, int port, const QString &database, const QString &user, const QString &password)
        : m_name(QStringLiteral("tst-postgresserver-%1").arg(++s_count))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(host);
        db.setPort(port);
        db.setDatabaseName(database);
        db.setUserName(user);
        db.setPassword(password);
        // Opened here, so the password and environment matter only during construction. The local
        // handle is gone when the constructor returns; later uses look the connection up by name.
        m_open = db.open();
        m_error = db.lastError().text();
    }
    Connection(const PostgresServer &server, const QString &database, const QString &password)
        : Connection(server.host(), server.port(), database, server.user(), password)
    {
    }
    ~Connection()
    {
        // The false argument keeps the lookup from reopening the connection. The temporary handle
        // dies with this statement, as removeDatabase() needs a connection that nothing uses any
        // more.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool isOpen() const { return m_open; }
    QString error() const { return m_error; }

    // The first column of the first row, or an "error: ..." text.
    QVariant value(const QString &sql) const
    {
        // Does not reopen a closed connection, so a lost server shows up as an error text. A
        // statement without rows, such as CREATE TABLE, gives an invalid QVariant.
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (!query.exec(sql))
            return QStringLiteral("error: ") + query.lastError().text();
        return query.next() ? query.value(0) : QVariant();
    }

private:
    static inline int s_count = 0;
    QString m_name;
    bool m_open = false;
    QString m_error;
};

// Leaves out the system schemas, so a fresh database counts 0 and one with a single created table
// counts 1.
const QString kUserTables = QStringLiteral(
    "SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname NOT IN ('pg_catalog', 'information_schema')");

// Not a zombie: an orphaned server may wait a while to be reaped.
bool processIsAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The process name stands in parentheses and may itself contain spaces or a closing one, so
    // the search runs from the end. In "42 (a) b) Z 1" the last parenthesis is at index 8 and the
    // state letter at 10.
    const qsizetype end = line.lastIndexOf(')');
    return end > 0 && end + 2 < line.size() && line.at(end + 2) != 'Z' && line.at(end + 2) != 'X';
}

uint processUid(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return uint(-1);
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The line holds several ids separated by tabs, the real one first: "Uid:", then 26 four
        // times, becomes "26 26 26 26" and gives 26.
        if (line.startsWith("Uid:"))
            return line.mid(4).simplified().split(' ').value(0).toUInt();
    }
    return uint(-1);
}

// Run as a child by serverGoesWithItsTestProcess: starts a server, says
// where, and waits to be killed.
int runServerUntilKilled()
{
    PostgresServer server;
    QString whyNot;
    if (!server.start(&whyNot)) {
        std::printf("failed: %s\n", qPrintable(whyNot));
        return 1;
    }
    std::printf("%lld %s\n", static_cast<long long>(server.processId()), qPrintable(server.folder()));
    // Standard output is a pipe here and would be buffered, leaving the parent waiting for the
    // line.
    std::fflush(stdout);
    // Blocks until standard input closes, so the helper also ends, stopping its server, if the
    // parent goes away without killing it.
    while (std::getchar() != EOF) {
    }
    return 0;
}

} // namespace

class PostgresServerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void databasesAreSeparateAndEmpty();
    void passwordIsRequired();
    void addressReachesTheDatabase();
    void serverRunsUnprivileged();
    void stopClosesThePortAndRemovesTheFolder();
    void serverGoesWithItsTestProcess();

private:
    // The dereference relies on main(), which ends the program before any case runs if the shared
    // server cannot start.
    PostgresServer &server() { return *sharedPostgresServer(); }
};

void PostgresServerTest::databasesAreSeparateAndEmpty()
{
    QString error;
    const QString first = server().createDatabase(&error);
    QVERIFY2(!first.isEmpty(), qPrintable(error));
    const QString second = server().createDatabase(&error);
    QVERIFY2(!second.isEmpty(), qPrintable(error));
    QVERIFY(first != second);

    Connection a(server(), first, server().password());
    QVERIFY2(a.isOpen(), qPrintable(a.error()));
    Connection b(server(), second, server().password());
    QVERIFY2(b.isOpen(), qPrintable(b.error()));
    QCOMPARE(a.value(QStringLiteral("SELECT current_database()")).toString(), first);
    QCOMPARE(b.value(QStringLiteral("SELECT current_database()")).toString(), second);
    QCOMPARE(a.value(kUserTables).toInt(), 0);
    QCOMPARE(b.value(kUserTables).toInt(), 0);

    // What one case writes, the next case's database does not have.
    QCOMPARE(a.value(QStringLiteral("CREATE TABLE Headers (id integer)")), QVariant());
    // Both connections are still open: the new table must show in the first database and not in
    // the second.
    QCOMPARE(a.value(kUserTables).toInt(), 1);
    QCOMPARE(b.value(kUserTables).toInt(), 0);
    // Created after the table was written, to show that a new database does not inherit it.
    const QString third = server().createDatabase(&error);
    QVERIFY2(!third.isEmpty(), qPrintable(error));
    QVERIFY(third != first && third != second);
    Connection c(server(), third, server().password());
    QVERIFY2(c.isOpen(), qPrintable(c.error()));
    QCOMPARE(c.value(kUserTables).toInt(), 0);
    // The stores keep text in UTF-8.
    QCOMPARE(c.value(QStringLiteral("SHOW server_encoding")).toString(), QStringLiteral("UTF8"));
}

void PostgresServerTest::passwordIsRequired()
{
    QString error;
    const QString name = server().createDatabase(&error);
    QVERIFY2(!name.isEmpty(), qPrintable(error));

    Connection wrong(server(), name, QStringLiteral("not-the-password"));
    QVERIFY(!wrong.isOpen());
    // The reason is checked too, since a wrong port or database name would also fail to open.
    QVERIFY2(wrong.error().contains(QLatin1String("password authentication failed")), qPrintable(wrong.error()));
    // Without one of its own the client library would take PGPASSWORD,
    // which the shared server sets for vorpay.
    const QByteArray shared = qgetenv("PGPASSWORD");
    // The variable is away only while the constructor connects, and is put back before the next
    // check, which could leave the function early.
    qunsetenv("PGPASSWORD");
    Connection none(server(), name, QString());
    qputenv("PGPASSWORD", shared);
    QVERIFY(!none.isOpen());
    // The same database opens with the right password, so the two refusals above came from the
    // password alone.
    Connection right(server(), name, server().password());
    QVERIFY2(right.isOpen(), qPrintable(right.error()));
}

void PostgresServerTest::addressReachesTheDatabase()
{
    QString error;
    const QString name = server().createDatabase(&error);
    QVERIFY2(!name.isEmpty(), qPrintable(error));

    const QUrl url(server().address(name));
    QCOMPARE(url.scheme(), QStringLiteral("postgresql"));
    QVERIFY2(url.password().isEmpty(), qPrintable(url.toString()));
    // The path starts with a slash, which mid(1) drops: "/abc" names database "abc". The password
    // is passed separately because the address does not carry it.
    Connection db(url.host(), url.port(), url.path().mid(1), url.userName(), server().password());
    QVERIFY2(db.isOpen(), qPrintable(db.error()));
    QCOMPARE(db.value(QStringLiteral("SELECT current_database()")).toString(), name);
    QCOMPARE(db.value(QStringLiteral("SELECT current_user")).toString(), server().user());
}

void PostgresServerTest::serverRunsUnprivileged()
{
    QString error;
    const QString name = server().createDatabase(&error);
    QVERIFY2(!name.isEmpty(), qPrintable(error));
    Connection db(server(), name, server().password());
    QVERIFY2(db.isOpen(), qPrintable(db.error()));
    // The process serving this one session, distinct from the main server process; both are
    // checked below.
    const qint64 backend = db.value(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    QVERIFY(backend > 0);

    uint expected = ::geteuid();
    // As root the server must have switched to the postgres account; otherwise it runs under the
    // test's own user id.
    if (expected == 0) {
        const struct passwd *account = ::getpwnam("postgres");
        QVERIFY(account);
        expected = account->pw_uid;
    }
    QCOMPARE(processUid(server().processId()), expected);
    QCOMPARE(processUid(backend), expected);
    // Its files are in its own folder.
    QCOMPARE(QFileInfo(db.value(QStringLiteral("SHOW data_directory")).toString()).absolutePath(),
             QFileInfo(server().folder()).absoluteFilePath());
}

void PostgresServerTest::stopClosesThePortAndRemovesTheFolder()
{
    // A server of its own, because stopping the shared one would take it from the other cases.
    PostgresServer own;
    QString whyNot;
    QVERIFY2(own.start(&whyNot), qPrintable(whyNot));
    // Port, folder and process id are noted while the server runs, for the checks after stop().
    const int port = own.port();
    const QString folder = own.folder();
    const qint64 pid = own.processId();
    QVERIFY(port != server().port());
    QVERIFY(folder != server().folder());
    QVERIFY(QFileInfo::exists(folder));

    QString error;
    const QString name = own.createDatabase(&error);
    QVERIFY2(!name.isEmpty(), qPrintable(error));
    {
        // An open session does not hold the server up.
        Connection db(own, name, own.password());
        QVERIFY2(db.isOpen(), qPrintable(db.error()));
        // Called while the session is open; the query after it must fail instead of finding a
        // server still answering.
        own.stop();
        QVERIFY(db.value(QStringLiteral("SELECT 1")).toString().startsWith(QLatin1String("error: ")));
    }

    QVERIFY(!own.isRunning());
    QVERIFY(!processIsAlive(pid));
    QVERIFY(!QFileInfo::exists(folder));
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    QVERIFY(!socket.waitForConnected(10000));
    // A refusal, unlike a timeout, shows that nothing listens on the port any more.
    QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
    QVERIFY(own.createDatabase(&error).isEmpty());
    QVERIFY(!error.isEmpty());
    // The shared server is still there.
    QVERIFY(server().isRunning());
}

void PostgresServerTest::serverGoesWithItsTestProcess()
{
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kHelperVariable), QStringLiteral("1"));
    helper.setProcessEnvironment(environment);
    // The helper's error output goes straight to the test's own, while its standard output stays
    // readable here for the one line expected.
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starts this same program again; the variable set above sends it into runServerUntilKilled().
    helper.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY2(helper.waitForStarted(), qPrintable(helper.errorString()));
    // Ends once a whole line is there, or when the helper exits or stays silent for two minutes;
    // the line is then incomplete or empty and fails the check below.
    while (!helper.canReadLine() && helper.waitForReadyRead(120000)) {
    }
    const QString line = QString::fromLocal8Bit(helper.readLine()).trimmed();
    // Splits at the first space only, so a folder name may contain spaces. "4711 /tmp/x" gives
    // 4711 and "/tmp/x"; "failed: ..." gives pid 0, and the check prints the whole line.
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    const qint64 pid = line.left(space).toLongLong();
    const QString folder = line.mid(space + 1);
    QVERIFY2(pid > 0 && !folder.isEmpty(), qPrintable(line));
    QVERIFY(processIsAlive(pid));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/data/PG_VERSION")));

    // SIGKILL lets no destructor run in the helper, so its server has to end without being stopped
    // by it.
    helper.kill();
    QVERIFY(helper.waitForFinished());
    // The server ends some time after its parent, so its state is polled for up to a minute.
    QTRY_VERIFY_WITH_TIMEOUT(!processIsAlive(pid), 60000);

    // The next server to start clears away what the dead process left.
    PostgresServer next;
    QString whyNot;
    QVERIFY2(next.start(&whyNot), qPrintable(whyNot));
    // Collected only for the failure message, to name the files still in the folder.
    QStringList left;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        left << it.next();
    QVERIFY2(!QFileInfo::exists(folder), qPrintable(QStringLiteral("left behind: ") + left.join(QLatin1Char(' '))));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Checked before the shared server is started: the helper needs only its own server and must
    // not run the tests, which would start further helpers.
    if (qEnvironmentVariableIsSet(kHelperVariable))
        return runServerUntilKilled();
    requireSharedPostgresServer();
    PostgresServerTest test;
    const int status = QTest::qExec(&test, argc, argv);
    // Stopped while the application object still exists; the status is kept first so that it can
    // be returned afterwards.
    stopSharedPostgresServer();
    return status;
}

#include "tst_postgresserver.moc"
