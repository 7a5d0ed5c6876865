#pragma once

#include "orderreceiver.h"
#include <common/companion/companionwindow.h>
#include <platform/db/dbconfig.h>

#include <QHostAddress>
#include <QList>

#include <functional>

class QPlainTextEdit;
class QPushButton;

/**
 * The receiver's window: "开始" and "停止" switch the four polls on and off, "清空" empties
 * the log, "隐藏" hides to the tray, "退出" (and closing the window) asks before the program
 * ends. The read-only log shows one line per outcome of a poll or upload. "开始" stays off
 * while the database cannot be used; the reason is in the log.
 */
class Tmainfom : public CompanionWindow
{
    Q_OBJECT
public:
    explicit Tmainfom(QWidget *parent = nullptr);

    /** The tray icon, timers off, "开始" on. */
    void FormCreate();
    /**
     * The network edition only on the machine that holds the database (the server of
     * datacon.udl is this machine); false with the message when not. Then checks the database and
     * reads the shop's credentials of webserv, once per start.
     */
    bool FormShow();

    void rbksClick();
    void rbtzClick();
    void rbqkClick();
    void rbtcClick();

    OrderReceiver &receiver() { return *m_receiver; }
    /** Why "开始" is off; empty when the database answered. */
    QString databaseError() const { return m_databaseError; }

    QPushButton *rbks = nullptr;
    QPushButton *rbtz = nullptr;
    QPushButton *rbqk = nullptr;
    QPushButton *byc = nullptr;
    QPushButton *rbtc = nullptr;
    QPlainTextEdit *memo = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void appendLog(const QString &line);

    OrderReceiver *m_receiver;
    QString m_databaseError;
};

/** The addresses a host name stands for (the system's resolver by default). */
using HostLookup = std::function<QList<QHostAddress>(const QString &name)>;

/**
 * Whether a database server address of datacon.udl is this machine: a Unix socket (a path or
 * an empty host), a loopback address, one of this machine's interface addresses, its host name,
 * or a name whose addresses are all this machine's.
 */
bool isThisMachine(const QString &host, const HostLookup &lookUp = {});

/** The edition's start-up refusal: "通讯器只能在数据库服务端加载！" for the network edition
 *  whose database server is another machine, else empty. */
QString receiverEditionRefusal(const QString &edition, const DbConfig &database,
                               const HostLookup &lookUp = {});
