#include "deskclaims.h"

#include <frontdesk/foundation/lstvdata.h>
#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/main/deskroom.h>
#include <frontdesk/main/dispatchrules.h>

#include <platform/db/dbtransaction.h>
#include <platform/db/storageerror.h>

#include <QDebug>

#include <algorithm>
#include <numeric>

DeskClaims::DeskClaims(Database db, int machine)
    : m_db(db)
    , m_machine(machine)
{ }

DeskClaims::~DeskClaims()
{
    try {
        release();
    } catch (const StorageError &e) {
        // The mark stays until this till releases its desks again (at the next start).
        qWarning().noquote() << "releasing claimed desks:" << e.logText();
    }
}

QString DeskClaims::claim(QStringList serialNumbers, Holder allowed)
{
    std::sort(serialNumbers.begin(), serialNumbers.end());
    serialNumbers.removeDuplicates();
    // Check and set in one statement: a form of this till or another till may take the desk
    // at any moment.
    const auto takeFree = [this](const QString &desk) {
        return m_db.exec(QStringLiteral("update zzgl set Conflict=? where SerialNumber=? and "
                                        "(Conflict=0 or Conflict is null)"),
                         {m_machine, desk})
            > 0;
    };
    for (const QString &desk : serialNumbers) {
        // Most desks are free: one statement takes them.
        if (takeFree(desk)) {
            m_claimed << desk;
            continue;
        }
        if (allowed == Holder::Nobody) {
            release();
            return desk;
        }
        // Only a desk that is not free is read, to tell one this till holds already (it stays
        // held after) from one of another till.
        const int holder = m_db.scalar(QStringLiteral("select coalesce(Conflict, 0) from zzgl "
                                                      "where SerialNumber=?"),
                                       {desk})
                               .toInt();
        if (holder == m_machine)
            continue;
        // Freed since the first look, it is taken now; held by another till, or gone, it is not.
        if (holder != 0 || !takeFree(desk)) {
            release();
            return desk;
        }
        m_claimed << desk;
    }
    return QString();
}

void DeskClaims::release()
{
    while (!m_claimed.isEmpty())
        unlockDeskAs(m_db, m_claimed.takeLast(), m_machine);
}

bool DeskClaims::holdClaimed(Database db, const QString &serialNumber, int machine, bool letGo)
{
    // An update of the row, not a read: it waits for a till changing the desk and keeps the
    // next one waiting (SQLite's write lock does the same for the whole file). Letting go here
    // saves a release after the commit; other tills see the claim until then.
    return db.exec(QStringLiteral("update zzgl set Conflict=? where SerialNumber=? and Conflict=?"),
                   {letGo ? 0 : machine, serialNumber, machine})
        > 0;
}

bool DeskClaims::holdFree(Database db, const TLstvData &desk)
{
    // A claim made and released in one transaction marks nothing another till can see: the
    // row's lock is what holds the desk. The row comes back as it is under the lock, once a
    // till that changed it has committed.
    bool same = false;
    db.select(QStringLiteral("update zzgl set Conflict=Conflict where SerialNumber=? and "
                             "(Conflict=0 or Conflict is null) returning Flag, OddNumbers, "
                             "WaterNo"),
              {desk.strSerialNumber}, [&](QSqlQuery &q) {
                  if (!q.next())
                      return;
                  // Compared as DeskRoom reads them: null as 0, the bill trimmed.
                  same = int(q.value(0).toDouble()) == desk.intFlag
                      && q.value(1).toString().trimmed() == desk.strOddNumbers
                      && int(q.value(2).toDouble()) == desk.intWaterNo;
              });
    return same;
}

QString DeskClaims::operate(Database db, int machine, const QVector<TLstvData *> &desks,
                            const DeskOperation &how,
                            const std::function<QString(QVector<TLstvData> &rows)> &work)
{
    const auto held
        = [&how](int desk) { return how.held ? how.held(desk) : DispatchRules::lockedByOtherTill; };
    QStringList serialNumbers;
    for (const TLstvData *desk : desks)
        serialNumbers << desk->strSerialNumber;
    DeskClaims claims(db, machine);
    const QString taken = claims.claim(serialNumbers, how.allowed);
    if (!taken.isEmpty())
        return held(int(serialNumbers.indexOf(taken)));
    if (how.claimed)
        how.claimed();

    QVector<TLstvData> rows;
    for (const TLstvData *desk : desks)
        rows << *desk;
    DbTransaction tx(db);
    // Every row locked to the end, in the order claimed: what is read below is what gets
    // changed, also when another till writes a desk without claiming it.
    QVector<int> ascending(desks.size());
    std::iota(ascending.begin(), ascending.end(), 0);
    std::sort(ascending.begin(), ascending.end(),
              [&](int a, int b) { return serialNumbers.at(a) < serialNumbers.at(b); });
    for (int i : ascending) {
        const QString &desk = serialNumbers.at(i);
        if (!holdClaimed(db, desk, machine, claims.m_claimed.contains(desk)))
            return held(i);
    }
    if (how.reload) {
        // Read again under the claims: another till may have opened, paid or moved a desk
        // since the form looked.
        DeskRoom room(db);
        for (int i = 0; i < rows.size(); ++i) {
            if (!room.reload(&rows[i]))
                return how.gone(i);
        }
    }
    const QString refusal = work(rows);
    if (!refusal.isEmpty())
        return refusal;
    tx.commit();
    // The holds let go of what this operation claimed: nothing is left to release.
    claims.m_claimed.clear();

    for (int i = 0; i < rows.size(); ++i) {
        const int conflict = desks.at(i)->intConflict;
        *desks[i] = rows.at(i);
        desks[i]->intConflict = conflict;
    }
    return QString();
}
