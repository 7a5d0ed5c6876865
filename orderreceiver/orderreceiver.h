#pragma once

#include "orderservices.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;

/** The shop's account as webserv holds it (WebshopSerialNumber, WebshopName, Pwd). */
struct ShopCredentials
{
    QString serialNumber;
    QString name;
    QString password;
};

/**
 * The receiver's four polls: takeout orders (Timer, 70 s), the online orders' states (Timer2,
 * 65 s), self-service orders (Timer3, 60 s) and their states (Timer4, 55 s). They run between
 * start() and stop(); each has a busy flag held from its call until its answer was handled, so
 * a tick never overlaps itself while the others go on. Every outcome is one log line.
 *
 * The queries send the shop's name and password with its number as store code; the
 * acknowledgements and state uploads send its number as the name.
 */
class OrderReceiver : public QObject
{
    Q_OBJECT
public:
    enum class Task { Takeout, OrderStates, SelfService, SelfStates };

    explicit OrderReceiver(QObject *parent = nullptr);

    void setCredentials(const ShopCredentials &credentials) { m_shop = credentials; }
    const ShopCredentials &credentials() const { return m_shop; }
    /** Intervals in milliseconds (tests shorten them). */
    void setInterval(Task task, int milliseconds);
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    OrderServiceClient &client() { return *m_client; }

    void start();
    void stop();
    bool isRunning() const;
    bool isBusy(Task task) const { return m_busy[int(task)]; }

    void TimerTimer();
    void Timer2Timer();
    void Timer3Timer();
    void Timer4Timer();

    QTimer *Timer = nullptr;
    QTimer *Timer2 = nullptr;
    QTimer *Timer3 = nullptr;
    QTimer *Timer4 = nullptr;

signals:
    /** One line of the log: the time and the text, or an empty line after an exchange. */
    void logLine(const QString &line);
    /** The takeout poll's count passed 9999: the log is emptied. */
    void logCleared();
    void taskFinished(OrderReceiver::Task task);

private:
    void poll(Task task);
    void pollAnswered(Task task, const CloudCallResult &result);
    void acknowledged(Task task, const CloudCallResult &result);
    void upload(Task task);
    void uploadAnswered(Task task, const QVector<qint64> &keys, const CloudCallResult &result);
    void log(const QString &text);
    void finish(Task task);
    QString now() const;

    ShopCredentials m_shop;
    OrderServiceClient *m_client;
    std::function<QDateTime()> m_clock;
    bool m_busy[4] = {false, false, false, false};
    int m_runCount = 0;
};
