#include "deskclaims.h"

#include <frontdesk/foundation/untDataBase.h>

#include <platform/db/storageerror.h>

#include <QDebug>

#include <algorithm>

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
    for (const QString &desk : serialNumbers) {
        if (allowed == Holder::Nobody) {
            // One statement: a form of this till may take the desk at any moment.
            if (m_db.exec(QStringLiteral("update zzgl set Conflict=? where SerialNumber=? and "
                                         "(Conflict=0 or Conflict is null)"),
                          {m_machine, desk})
                == 0) {
                release();
                return desk;
            }
            m_claimed << desk;
            continue;
        }
        const bool heldBefore
            = m_db.scalar(QStringLiteral("select Conflict from zzgl where SerialNumber=?"), {desk})
                  .toInt()
            == m_machine;
        if (!lockDeskAs(m_db, desk, m_machine)) {
            release();
            return desk;
        }
        if (!heldBefore)
            m_claimed << desk;
    }
    return QString();
}

void DeskClaims::release()
{
    while (!m_claimed.isEmpty())
        unlockDeskAs(m_db, m_claimed.takeLast(), m_machine);
}

bool DeskClaims::holdClaimed(Database db, const QString &serialNumber, int machine)
{
    // An update of the row, not a read: it waits for a till changing the desk and keeps the
    // next one waiting (SQLite's write lock does the same for the whole file).
    return db.exec(QStringLiteral("update zzgl set Conflict=? where SerialNumber=? and Conflict=?"),
                   {machine, serialNumber, machine})
        > 0;
}
