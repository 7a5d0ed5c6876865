/*
 * Prints member-card slips at once instead of queuing them: print() parses the requested log keys,
 * checks the printer, loads the slip's template from the program folder, binds the czjl rows and
 * the sjtw header as data sets, prepares the report and sends it to the backend. Each failing step
 * returns a refusal with its reason and stops the ones after it.
 */
#include "cardslips.h"

#include <platform/db/query.h>
#include <platform/printing/printers.h>
#include <platform/report/reportengine.h>
#include <platform/report/templatestore.h>

#include <QRegularExpression>

// The empty string after the switch is only reached for a value outside the enum.
QString CardSlips::templateFile(Kind kind)
{
    switch (kind) {
    case Kind::Issue:
        return QStringLiteral("bk.fr3");
    case Kind::Refund:
        return QStringLiteral("tk.fr3");
    case Kind::Recharge:
        return QStringLiteral("cz.fr3");
    }
    return QString();
}

// Digits only, at most 18 so each fits a qint64, with spaces allowed around them: " 12 , 34 "
// gives {12, 34} for a recharge, while "12,34" for an issue or refund matches nothing and gives no
// list.
std::optional<QVector<qint64>> CardSlips::keys(Kind kind, const QString &edzj)
{
    // The box is read as keys only, so no text of a requester ever reaches the SQL.
    static const QRegularExpression one(QStringLiteral("^\\s*(\\d{1,18})\\s*$"));
    static const QRegularExpression two(
        QStringLiteral("^\\s*(\\d{1,18})\\s*(?:,\\s*(\\d{1,18})\\s*)?$"));
    const QRegularExpressionMatch m = (kind == Kind::Recharge ? two : one).match(edzj);
    if (!m.hasMatch())
        return std::nullopt;
    QVector<qint64> list {m.captured(1).toLongLong()};
    if (kind == Kind::Recharge && !m.captured(2).isEmpty())
        list << m.captured(2).toLongLong();
    return list;
}

// One placeholder per key keeps the keys as bound values; rows come in zj order and the header
// query reads all of sjtw.
ReportData CardSlips::data(Database db, const QVector<qint64> &keys)
{
    QStringList marks;
    QVariantList values;
    for (qint64 k : keys) {
        marks << QStringLiteral("?");
        values << k;
    }
    Query rows(db);
    rows.setSql(QStringLiteral("select * from czjl where zj in (") + marks.join(QLatin1Char(','))
                    + QStringLiteral(") order by zj"),
                values);
    rows.open();
    Query header(db);
    header.setSql(QStringLiteral("select * from sjtw"));
    header.open();
    ReportData data;
    data.bind(QStringLiteral("frxDBhyczjl"), ReportDataSet::fromQuery(rows));
    data.bind(QStringLiteral("frxDBtw"), ReportDataSet::fromQuery(header));
    return data;
}

PrintOutcome CardSlips::print(Kind kind, const QString &edzj, const QString &printer,
                              PrinterBackend &printers, const QString &programFolder,
                              const std::function<void(const PreparedReport &)> &preview)
{
    const std::optional<QVector<qint64>> keyList = keys(kind, edzj);
    if (!keyList)
        return PrintOutcome::refuse(QStringLiteral("log key is not a number"));
    if (printer.trimmed().isEmpty() || !printers.isInstalled(printer))
        return PrintOutcome::refuse(QStringLiteral("account printer not installed"));
    TemplateStore templates(programFolder);
    QString error;
    const std::optional<ReportTemplate> report = templates.load(templateFile(kind), &error);
    if (!report)
        return PrintOutcome::refuse(error);
    const ReportData slipData = data(Database::main(), *keyList);
    PrintOutcome outcome;
    // Counts the czjl rows found for the keys; zero means none of the keys exists, refused before
    // anything is prepared.
    outcome.lines = slipData.dataSet(QStringLiteral("frxDBhyczjl"))->rowCount();
    if (outcome.lines == 0)
        return PrintOutcome::refuse(QStringLiteral("no member log row %1").arg(edzj));
    const PreparedReport prepared = ReportEngine::prepare(*report, slipData);
    if (preview)
        preview(prepared);
    const PrintResult printed = printers.print(printer, prepared, templateFile(kind));
    if (!printed.ok)
        return PrintOutcome::refuse(printed.error);
    return outcome;
}
