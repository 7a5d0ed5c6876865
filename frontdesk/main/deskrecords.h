#pragma once

#include <frontdesk/foundation/lstvdata.h>

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

/**
 * The main window's desk records (FLstvDataList): one TLstvData per desk, in the order they
 * were added, owned here so that the pointers handed to the table forms stay valid until the
 * window goes. Lookups go by the trimmed desk number.
 */
class DeskRecordList
{
public:
    /** Takes the record; returns the stored one. A desk number already present is not added
     *  again: the present record is updated from it and returned. */
    TLstvData *add(const TLstvData &record);
    /** The first record whose trimmed desk number equals the trimmed text, or nullptr. */
    TLstvData *find(const QString &serialNumber) const;

    int count() const { return int(m_records.size()); }
    TLstvData *at(int index) const { return m_records.at(index).get(); }
    bool isEmpty() const { return m_records.empty(); }
    /** Disposes every record (the window's end). */
    void clear();

private:
    std::vector<std::unique_ptr<TLstvData>> m_records;
    QHash<QString, TLstvData *> m_bySerial;
};
