#pragma once

#include <frontdesk/foundation/lstvdata.h>

#include <platform/money/money.h>

#include <platform/db/database.h>

#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

class Query;

/** How much of each zzgl row a listing reads. */
enum class DeskRows {
    Captions, // what a tile shows: number, name, state, bill number, start time
    Whole, // every column, to build the desk records
};

/** One desk as the dining room lists it: its zzgl row and its bill's amount. */
struct DeskListing
{
    TLstvData desk; // only the caption fields unless the whole row was read
    /** PaidIn of the desk's current bill (open lines only while occupied), rounded; 0 for a
     *  free or paid desk, whose caption shows no amount. */
    Money amount;
};

using DeskListings = std::vector<DeskListing>;

/** One line of the desk panel. */
struct DeskPanelLine
{
    QString productName;
    double number = 0.0;
    Money price;
};

struct DeskPanelTotals
{
    double numbers = 0.0;
    Money moneys;
    Money paidIns;
};

/**
 * What the dining-room view reads from the database: the desks (zzgl) with the amount of each
 * desk's current bill (xsmx), the desk classes (zzfl), the lines and totals of a bill, and the
 * line checks behind the desk buttons. Also the captions of the desk icons.
 */
class DeskRoom
{
public:
    explicit DeskRoom(const Database &db);

    /** Desks with zj > 0, by desk number. */
    DeskListings allDesks(DeskRows rows = DeskRows::Captions);
    /** The statement behind allDesks, for comparing it with the engine on its own. */
    static QString allDesksSql(DeskRows rows);
    /** Desks in one state (zzgl.Flag), by desk number. */
    DeskListings desksWithFlag(int flag, DeskRows rows = DeskRows::Captions);
    /** Desks of one class, in the order they were stored. */
    DeskListings desksOfClass(const QString &deskClass);

    /** Reads the desk's zzgl row as it is now into the record; false when it is gone. */
    bool reload(TLstvData *record);
    /** The amount a desk caption shows for the record's current bill. */
    Money billAmount(const TLstvData &desk);

    /** zzfl.DeskClass in key order. */
    QStringList deskClasses();
    /** Every line of the bill (sent, unsent, settled) in the order entered. */
    QVector<DeskPanelLine> billLines(const QString &oddNumbers);
    DeskPanelTotals billTotals(const QString &oddNumbers);

    /** Any settled line of this desk number, of any day. */
    bool deskHasSettledLines(const QString &serialNumber);
    /** No open (Checkout=0) line for this desk number. */
    bool deskHasNoOpenLines(const QString &serialNumber);
    bool billHasLines(const QString &oddNumbers);
    /** A line of the bill not yet sent to the kitchen (IsOrder=0). */
    bool billHasUnsentLines(const QString &oddNumbers);

    /** The 24 fields from a zzgl row; texts trimmed except Remarks. */
    static void fillRecord(TLstvData &record, const Query &row);

    /** Desk number "|" desk name. */
    static QString shortCaption(const TLstvData &desk);
    /** The short caption, a line break, the clock part of the start time and the amount. */
    static QString longCaption(const TLstvData &desk, Money amount);
    /** Whether a desk in this state shows the long caption after a refresh. */
    static bool showsLongCaption(int flag);
    /** Shortest decimal text of an amount ("0" for none, "12.5", "30"). */
    static QString amountText(Money amount);
    /** The desk number of a caption: the text before the first "|", zero-padded to four
     *  characters when one to three long. */
    static QString serialNumberFromCaption(const QString &caption);
    /** Money rounded as every amount of the till: xtcs.Accurate decimals, its rounding mode. */
    static Money roundAmount(Money amount);

private:
    /** One field of the record, by its place in zzgl's column order. */
    static void setField(TLstvData &record, int field, const QVariant &value);
    static QString listingSql(const QString &condition, const QString &order, DeskRows rows);
    DeskListings listDesks(const QString &sql, const QVariantList &values);

    Database m_db;
    std::size_t m_lastCount = 0; // rows of the last listing, to size the next one at once
};
