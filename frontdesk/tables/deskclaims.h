#pragma once

#include <platform/db/database.h>

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

struct DeskOperation;
struct TLstvData;

/**
 * The desks one operation works on, claimed for this till (zzgl.Conflict through lockDeskAs)
 * while it runs and released when it ends, unless this till held them already. Desks are
 * claimed in ascending number, so two tills that want the same two desks never hold one each:
 * the second finds the first desk taken and gets the refusal.
 */
class DeskClaims
{
public:
    DeskClaims(Database db, int machine);
    ~DeskClaims();
    DeskClaims(const DeskClaims &) = delete;
    DeskClaims &operator=(const DeskClaims &) = delete;

    /** Who may hold a desk already for claim() to take it. */
    enum class Holder {
        NobodyElse, // free or already this till's
        Nobody, // free only: a desk a form of this till holds is refused too
    };

    /**
     * Claims the desks in ascending number. Returns "" when every one is this till's now,
     * else the first desk held by someone the holder rule refuses (what was claimed so far is
     * released).
     */
    QString claim(QStringList serialNumbers, Holder allowed = Holder::NobodyElse);
    /** Releases what claim() took. */
    void release();

    /**
     * Inside the caller's transaction: locks the desk's row until the transaction ends, while
     * this till holds the desk. False when another till holds it, nobody does or the desk is
     * gone; the caller then refuses. A rule that checks a desk and changes it calls this
     * first, so a till that did not claim the desk cannot change it meanwhile. With letGo the
     * claim ends with the transaction: the desk is free of it once the transaction commits.
     */
    static bool holdClaimed(Database db, const QString &serialNumber, int machine,
                            bool letGo = false);

    /**
     * Inside the caller's transaction: locks the row of a desk that nobody holds (a form of
     * this till included) until the transaction ends, without marking it, so nothing is left
     * to release. False when somebody holds the desk, it is gone, or its state, bill or water
     * number is no longer the record's (another till settled, cleared or reopened it).
     */
    static bool holdFree(Database db, const TLstvData &desk);

    /**
     * The frame of an operation that changes desks: claims them for this till, then in one
     * transaction holds each one's row (holdClaimed(), ascending), reads them again when asked
     * (DeskRoom::reload) and runs work on copies of the caller's records; commits when work
     * answers "". The copies then go back to the records, each keeping its intConflict: the
     * claims end with the operation. Answers "" or the refusal.
     */
    static QString operate(Database db, int machine, const QVector<TLstvData *> &desks,
                           const DeskOperation &how,
                           const std::function<QString(QVector<TLstvData> &rows)> &work);

private:
    Database m_db;
    int m_machine;
    QStringList m_claimed; // claimed here, released at the end
};

/** How DeskClaims::operate() claims, reads and refuses. */
struct DeskOperation
{
    DeskClaims::Holder allowed = DeskClaims::Holder::NobodyElse;
    /** Read the desks again under the claims before the work sees them. */
    bool reload = false;
    /** The refusal for the desk at this index when another till holds it; by default
     *  DispatchRules::lockedByOtherTill. */
    std::function<QString(int desk)> held;
    /** The refusal for the desk at this index when it is gone on reload. */
    std::function<QString(int desk)> gone;
    /** Called once the desks are claimed, before the transaction; tests only. */
    std::function<void()> claimed;
};
