#pragma once

#include <frontdesk/foundation/lstvdata.h>

#include <platform/db/database.h>

#include <QDateTime>
#include <QString>

/** What the cashier typed and saw on the open-table form. */
struct OpenTableInput
{
    QString guestNumberText; // as typed
    QString servicerNoText; // as typed
    QString guestInfo; // as typed
    QString startTime; // the time the form showed, "yyyy-MM-dd hh:mm:ss"
    bool reserved = false; // the form showed the desk's reservation
    QString scheduledTime; // the reservation's captions, as shown
    QString retentionTime;
};

/** How a caller other than the till's form wants the desk opened. */
struct OpenTableOptions
{
    /** The log row's machine column; null for this till's machine number. */
    QString machineNo;
    /** Refuses a desk that anybody holds, this till's own forms included. */
    bool refuseOwnClaim = false;
    /** A paid desk waiting to be cleared opens too. */
    bool paidDeskOpens = false;
    /** The log row's time; null for the current time. */
    QDateTime now;
};

/**
 * Opening a free or reserved desk: a new water number and bill number, the desk row (zzgl)
 * occupied, a waiting reservation (ydjl) arrived, the "开台" row of the table-operation log
 * (zzczjl) and the desk's high-water mark, all in one transaction.
 */
class OpenTable
{
public:
    static const QString operationWord; // "开台"
    static const QString notFreeRefusal; // "请选择一个空闲或预定的桌帐！"

    /** "<typed>不是数字" when the typed guest count has a character outside 0-9, else "". */
    static QString guestNumberRefusal(const QString &typed);
    /** The guest count to store: the trimmed text as a number, 1 when empty or too large. */
    static int guestNumber(const QString &typed);
    /** The servicer's name of a job number (fwy.UserName), "" when fwy does not list it. */
    static QString servicerName(Database db, const QString &jobNo);

    /**
     * Opens the desk and writes the new state into the record. The desk is claimed for the
     * till of machine (0: this till) while it opens, its row locked in the transaction.
     * Returns "" on success or the refusal to show (guest count not a number; another till
     * holds the desk; the desk no longer free or reserved in the database); nothing is
     * written then. Throws StorageError (nothing written either).
     */
    static QString open(Database db, TLstvData &desk, const OpenTableInput &input, int machine = 0,
                        const OpenTableOptions &options = {});

private:
    /** open() once the desk is claimed and its row held. */
    static QString openClaimed(Database db, TLstvData &desk, const OpenTableInput &input,
                               const OpenTableOptions &options);
};

/**
 * Releases every desk lock (zzgl.Conflict) that this till still holds, e.g. after a crash.
 * For start-up, before the dining room is shown; never raises. Returns the desks released.
 */
int ReleaseOwnDeskLocks();
/** The same for a given connection and machine number; throws StorageError. */
int releaseDeskLocksOf(Database db, int machine);
