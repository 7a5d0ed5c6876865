/*
 * Builds the receiver's window and decides whether it may run. The host checks tell whether the
 * database server is this machine, which FormShow uses to refuse the network edition elsewhere.
 * The constructor puts five buttons over a read-only log and routes OrderReceiver's log signals
 * into it. FormCreate leaves the timers off, FormShow prepares the schema and credentials, and the
 * button slots start and stop the receiver, keeping "开始" off while m_databaseError is set.
 */
#include "mainfrm.h"

#include <common/GlobalVal.h>
#include <common/tillschema.h>
#include <common/timetext.h>
#include <common/untDataModule.h>
#include <common/untPublicConst.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/webshopaccount.h>
#include <platform/db/storageerror.h>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

bool isThisMachine(const QString &host, const HostLookup &lookUp)
{
    QString name = host.trimmed();
    // libpq takes an empty host, a folder or an abstract name ("@...") as a local socket.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('@')))
        return true;
    // A bracketed literal such as "[::1]" becomes "::1", which then parses as the loopback
    // address.
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    const auto local = [&own](const QHostAddress &address) {
        // The wildcard address reaches this machine too.
        if (address.isLoopback() || address == QHostAddress(QHostAddress::AnyIPv4)
            || address == QHostAddress(QHostAddress::AnyIPv6))
            return true;
        return std::any_of(own.cbegin(), own.cend(), [&address](const QHostAddress &mine) {
            return mine.isEqual(address, QHostAddress::TolerantConversion);
        });
    };
    const QHostAddress address(name);
    // A text that parses as an address is decided by that address alone, with no name lookup.
    if (!address.isNull())
        return local(address);
    const QString hostName = QHostInfo::localHostName();
    const QString domain = QHostInfo::localDomainName();
    if (name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || name.compare(hostName, Qt::CaseInsensitive) == 0
        || (!domain.isEmpty()
            && name.compare(hostName + QLatin1Char('.') + domain, Qt::CaseInsensitive) == 0))
        return true;
    const QList<QHostAddress> addresses
        = lookUp ? lookUp(name) : QHostInfo::fromName(name).addresses();
    return !addresses.isEmpty() && std::all_of(addresses.cbegin(), addresses.cend(), local);
}

QString receiverEditionRefusal(const QString &edition, const DbConfig &database,
                               const HostLookup &lookUp)
{
    // Only the edition "n" is checked; every other edition gets an empty refusal whatever the
    // host.
    if (edition == QLatin1String("n") && !isThisMachine(database.host, lookUp))
        return QStringLiteral("通讯器只能在数据库服务端加载！");
    return QString();
}

Tmainfom::Tmainfom(QWidget *parent)
    : CompanionWindow(parent)
    , m_receiver(new OrderReceiver(this))
{
    setObjectName(QStringLiteral("mainfom"));
    setWindowTitle(QStringLiteral("Zuvi餐饮信息化管理系统---网络订单接收接口 V3.21"));
    setFixedSize(780, 499);

    // Each button starts without a parent and becomes the window's child once the layout below is
    // installed on it.
    auto button = [this](const char *name, const QString &text, void (Tmainfom::*slot)()) {
        auto *b = new QPushButton(text);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumSize(96, 48);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    rbks = button("rbks", QStringLiteral("开始"), &Tmainfom::rbksClick);
    rbtz = button("rbtz", QStringLiteral("停止"), &Tmainfom::rbtzClick);
    rbqk = button("rbqk", QStringLiteral("清空"), &Tmainfom::rbqkClick);
    byc = button("byc", QStringLiteral("隐藏"), &Tmainfom::bycClick);
    rbtc = button("rbtc", QStringLiteral("退出"), &Tmainfom::rbtcClick);
    auto *toolbar = new QHBoxLayout;
    for (QPushButton *b : {rbks, rbtz, rbqk, byc, rbtc})
        toolbar->addWidget(b);
    toolbar->addStretch(1);

    memo = new QPlainTextEdit;
    memo->setObjectName(QStringLiteral("memo"));
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(toolbar);
    layout->addWidget(memo, 1);

    connect(m_receiver, &OrderReceiver::logLine, this, &Tmainfom::appendLog);
    connect(m_receiver, &OrderReceiver::logCleared, memo, &QPlainTextEdit::clear);
}

void Tmainfom::FormCreate()
{
    m_receiver->stop();
    rbks->setEnabled(true);
    rbtz->setEnabled(false);
    showTrayIcon();
}

bool Tmainfom::FormShow()
{
    // A refusal returns false before the database is touched, and main then exits.
    const QString refusal = receiverEditionRefusal(GstrSingleVersion, MainDbConfig());
    if (!refusal.isEmpty()) {
        ShowMessageBox(refusal, GstrMsgCaption);
        return false;
    }
    m_databaseError.clear();
    ShopCredentials shop;
    try {
        // Any StorageError from opening the database, applying the schema or reading the account
        // lands in m_databaseError; the window still opens.
        Database db = Database::main();
        // The receiver may be the first to open a new database: its tables come complete.
        applySchema(db, TillSchema());
        if (const std::optional<WebshopAccount> account = WebshopAccounts::read(db))
            shop = {account->WebshopSerialNumber, account->WebshopName, account->Pwd};
    } catch (const StorageError &e) {
        m_databaseError = e.message();
    }
    // The credentials are set even when the read failed or found no account, and then shop stays
    // default-constructed.
    m_receiver->setCredentials(shop);
    // FormShow still returns true here, so the event loop runs and the reason stays visible in the
    // log while "开始" stays off.
    if (!m_databaseError.isEmpty()) {
        rbks->setEnabled(false);
        appendLog(QDateTime::currentDateTime().toString(TimeText::format)
                  + QStringLiteral(" 数据库连接失败,不能开始接收: ") + m_databaseError);
    }
    return true;
}

void Tmainfom::appendLog(const QString &line)
{
    memo->appendPlainText(line);
}

void Tmainfom::rbksClick()
{
    if (!m_databaseError.isEmpty())
        return;
    rbks->setEnabled(false);
    // "退出" is off while receiving, so that button cannot end the program until "停止" is pressed.
    rbtc->setEnabled(false);
    rbtz->setEnabled(true);
    m_receiver->start();
}

void Tmainfom::rbtzClick()
{
    // "开始" comes back only when FormShow found the database usable.
    rbks->setEnabled(m_databaseError.isEmpty());
    rbtc->setEnabled(true);
    rbtz->setEnabled(false);
    m_receiver->stop();
}

void Tmainfom::rbqkClick()
{
    memo->clear();
}

void Tmainfom::rbtcClick()
{
    close();
}

void Tmainfom::closeEvent(QCloseEvent *event)
{
    // Cancelling ignores the event and the window stays open. Accepting emits exitRequested, which
    // main connects to QCoreApplication::quit.
    if (!AskOkCancel(QStringLiteral("确定要退出系统吗?"), GstrMsgCaption)) {
        event->ignore();
        return;
    }
    event->accept();
    emit exitRequested();
}
