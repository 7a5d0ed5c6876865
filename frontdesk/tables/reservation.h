#pragma once

#include <frontdesk/foundation/lstvdata.h>

#include <platform/db/database.h>

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

/** What the cashier typed and saw on the reservation form. */
struct ReservationInput
{
    QString guestNumberText; // as typed
    QString servicerNoText; // as typed
    QString guestInfo; // as typed
    QString scheduledTime; // the booking time the form showed, "yyyy-MM-dd hh:mm:ss"
    QDate heldDate; // held until: the picked day
    QString heldTimeText; // and the typed time, "hh:mm:ss"
};

/**
 * Reserving a free desk: the desk row (zzgl) reserved with its guests, servicer, booking and
 * held-until times, and a waiting row ("预订中") in the reservation list (ydjl), in one
 * transaction, with the desk claimed for this till meanwhile and reserved only while it is
 * still free.
 */
class Reservation
{
public:
    static const QString question; // "确定要预定吗？"
    static const QString notFree; // ours: "此桌帐不是空闲状态,不能预订!"
    static const QString badHeldTime; // ours: "保留时间格式不正确！"
    static const QString waiting; // "预订中"

    Reservation(Database db, int machine);

    /** The desk number of a chooser text: before the first "|", zero-padded to 4. */
    static QString deskNumberOf(const QString &chooserText);
    /** "number|name" of every free desk, by number. */
    static QStringList freeDesks(Database db);
    /** "yyyy-MM-dd hh:mm:ss" of the held-until day and time; empty when the time is none. */
    static QString heldUntil(const QDate &day, const QString &timeText);

    /**
     * Reserves the desk and writes the new state into the record. Returns "" or the refusal
     * (guest count not a number, held-until time not a time, desk held by another till or no
     * longer free); nothing is written then. Throws StorageError (nothing written either).
     */
    QString reserve(TLstvData &desk, const ReservationInput &input);

    /** Tests: called at "claimed" (before the transaction) and "checked" (the desk held in
     *  it, before it is reserved). */
    void setStepObserver(std::function<void(const char *)> observer)
    {
        m_observer = std::move(observer);
    }

private:
    /** reserve() once the desk is claimed and its row held. */
    QString reserveClaimed(TLstvData &desk, const ReservationInput &input, const QString &held);
    void step(const char *name)
    {
        if (m_observer)
            m_observer(name);
    }

    Database m_db;
    int m_machine;
    std::function<void(const char *)> m_observer;
};
