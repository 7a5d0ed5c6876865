/*
 * Owns each desk record behind a unique_ptr, so its address stays fixed while the vector grows,
 * and indexes it by trimmed desk number.
 */
#include "deskrecords.h"

TLstvData *DeskRecordList::add(const TLstvData &record)
{
    const QString serial = record.strSerialNumber.trimmed();
    if (TLstvData *present = m_bySerial.value(serial)) {
        *present = record;
        return present;
    }
    m_records.push_back(std::make_unique<TLstvData>(record));
    TLstvData *stored = m_records.back().get();
    m_bySerial.insert(serial, stored);
    return stored;
}

TLstvData *DeskRecordList::find(const QString &serialNumber) const
{
    return m_bySerial.value(serialNumber.trimmed());
}

void DeskRecordList::clear()
{
    // Every pointer handed out by add, find or at dangles after this.
    m_bySerial.clear();
    m_records.clear();
}
