// Where the receiver of the network edition may start: on the machine of the database server,
// however datacon.udl names it.
#include <orderreceiver/mainfrm.h>

#include <common/GlobalVal.h>
#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>

#include <QHostInfo>
#include <QNetworkInterface>

namespace {

const QString kRefusal = QStringLiteral("通讯器只能在数据库服务端加载！");

// Addresses of the documentation ranges: never this machine's.
const QString kElsewhere4 = QStringLiteral("203.0.113.7");
const QString kElsewhere6 = QStringLiteral("2001:db8::7");

QList<QHostAddress> names(const QString &name)
{
    if (name == QLatin1String("tillserver")) // /etc/hosts giving the host name a loopback
        return {QHostAddress(QStringLiteral("127.0.1.1"))};
    if (name == QLatin1String("dbhost"))
        return {QHostAddress(kElsewhere4), QHostAddress(kElsewhere6)};
    if (name == QLatin1String("halfway"))
        return {QHostAddress(QStringLiteral("127.0.0.1")), QHostAddress(kElsewhere4)};
    return {};
}

TEST(ReceiverStartTest, the_network_edition_starts_only_where_the_database_server_is)
{
    for (const QHostAddress &mine : QNetworkInterface::allAddresses())
        ASSERT_FALSE(mine.isEqual(QHostAddress(kElsewhere4))
                     || mine.isEqual(QHostAddress(kElsewhere6)));
    struct Case
    {
        QString host;
        bool here;
    };
    QVector<Case> cases {
        {QString(), true},
        {QStringLiteral("  "), true},
        {QStringLiteral("/var/run/postgresql"), true},
        {QStringLiteral("@pgsocket"), true},
        {QStringLiteral("127.0.0.1"), true},
        {QStringLiteral("127.1.2.3"), true},
        {QStringLiteral("::1"), true},
        {QStringLiteral("[::1]"), true},
        {QStringLiteral("0.0.0.0"), true},
        {QStringLiteral("localhost"), true},
        {QStringLiteral("LocalHost"), true},
        {QHostInfo::localHostName(), true},
        {QHostInfo::localHostName().toUpper(), true},
        {QStringLiteral("tillserver"), true},
        {kElsewhere4, false},
        {kElsewhere6, false},
        {QStringLiteral("[") + kElsewhere6 + QStringLiteral("]"), false},
        {QStringLiteral("dbhost"), false},
        {QStringLiteral("halfway"), false},
        {QStringLiteral("nosuchhost"), false},
    };
    // Every address of this machine's own interfaces, as a till on the network names it.
    for (const QHostAddress &mine : QNetworkInterface::allAddresses())
        cases.append({mine.toString(), true});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        DbConfig server;
        server.engine = DbConfig::Engine::Postgres;
        server.host = c.host;
        server.database = QStringLiteral("till");
        EXPECT_EQ(isThisMachine(c.host, names), c.here);
        EXPECT_EQ(receiverEditionRefusal(QStringLiteral("n"), server, names),
                  c.here ? QString() : kRefusal);
        // The local edition has no server to be on.
        EXPECT_TRUE(receiverEditionRefusal(QStringLiteral("s"), server, names).isEmpty());
    }
}

// The window reads the server from the folder's datacon.udl: named elsewhere, it says so and
// never opens the database.
TEST(ReceiverStartTest, a_receiver_whose_datacon_names_another_machine_says_so_and_stops)
{
    ensureTestApplication();
    TempProgramFolder folder;
    folder.writeFile(QStringLiteral("datacon.udl"),
                     "[oledb]\r\nProvider=SQLOLEDB.1;Password=x;User ID=till;Initial "
                     "Catalog=till;Data Source="
                         + kElsewhere4.toUtf8() + ",5432\r\n");
    GstrSingleVersion = QStringLiteral("n");
    ScriptedMessageBoxes boxes;
    Tmainfom form;
    form.FormCreate();
    EXPECT_FALSE(form.FormShow());
    EXPECT_EQ(boxes.texts(), QStringList {kRefusal});
    EXPECT_TRUE(form.databaseError().isEmpty());
}

} // namespace
