#include "orderingdevicefiles.h"

#include "wnCommon.h"

#include <platform/money/money.h>
#include <platform/text/gbk.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace OrderingDeviceFiles {

const QString question = QStringLiteral("确定要生成点菜机资料吗?");

namespace {

const QString menuItem = QStringLiteral("菜品");

class Records
{
public:
    explicit Records(const QString &name)
        : m_file {name, {}}
    { }
    void add(const QByteArray &record)
    {
        // Qt's own growth copied the whole file again for many a record.
        QByteArray &content = m_file.content;
        const qsizetype needed = content.size() + record.size() + 2;
        if (needed > content.capacity())
            content.reserve(2 * needed);
        content.append(record);
        content.append("\r\n", 2);
    }
    File take() { return std::move(m_file); }

private:
    File m_file;
};

QString text(const QSqlQuery &q, int column)
{
    return q.value(column).toString();
}

// Each field is converted to GBK once and padded as bytes.
QByteArray bytes(const QString &text)
{
    return toGbk(text);
}

QByteArray padded(const QString &text, int n)
{
    return padGbkToWidth(toGbk(text), n);
}

QByteArray rightAligned(const QString &text, int n)
{
    return toGbk(PadToCharWidth(text, n));
}

/** The shortest decimal of a quantity: 1, 0.5, 12.25. */
QString shortest(const QVariant &value)
{
    return QString::number(value.toDouble(), 'g', 15);
}

File dishes(Database db, Variant variant)
{
    Records records(QStringLiteral("菜品表.txt"));
    const bool trim = variant == Variant::DeviceMenu;
    db.select(QStringLiteral("select sp.ProductNo,sp.ProductName,sp.Mnemonic,sp.Unit,sp.Price,"
                             "dl.SerialNumber from sp,dl where sp.Flag=? and "
                             "sp.LargeClass=dl.LargeClass order by sp.ProductNo"),
              {menuItem}, [&](QSqlQuery &q) {
                  while (q.next()) {
                      QString code = text(q, 0) + text(q, 5);
                      QString name = text(q, 1);
                      QString unit = text(q, 3);
                      if (trim) {
                          code = text(q, 0).trimmed() + text(q, 5).trimmed();
                          name = name.trimmed();
                          unit = unit.trimmed();
                      }
                      const QString price = Money::fromVariant(q.value(4)).toString(2);
                      const QByteArray paddedUnit = padded(unit, 4);
                      QByteArray record = bytes(code);
                      record += padded(name, 20);
                      record += rightAligned(price, 9);
                      record += paddedUnit;
                      record += paddedUnit;
                      record += '0';
                      record += QByteArray(45, ' ');
                      record += padded(text(q, 2).trimmed().toUpper(), 10);
                      records.add(record);
                  }
              });
    return records.take();
}

File classes(Database db, Variant variant)
{
    Records records(QStringLiteral("菜品类别表.txt"));
    const QString sql = variant == Variant::OnlineOrders
        ? QStringLiteral("select SerialNumber,LargeClass from dl order by SerialNumber")
        : QStringLiteral("select SerialNumber,LargeClass from dl where LargeClass not in (?,?) "
                         "order by SerialNumber");
    const QVariantList values = variant == Variant::OnlineOrders
        ? QVariantList()
        : QVariantList {QStringLiteral("套餐"), QStringLiteral("全部")};
    db.select(sql, values, [&](QSqlQuery &q) {
        while (q.next())
            records.add(padded(text(q, 0), 2) + padded(text(q, 1), 10));
    });
    return records.take();
}

/** A file of two padded columns of one table. */
File twoColumns(Database db, const QString &name, const QString &sql, int width1, int width2)
{
    Records records(name);
    db.select(sql, {}, [&](QSqlQuery &q) {
        while (q.next())
            records.add(padded(text(q, 0), width1) + padded(text(q, 1), width2));
    });
    return records.take();
}

File setContents(Database db)
{
    Records records(QStringLiteral("菜品套餐内容表.txt"));
    db.select(QStringLiteral("select PackageNo,ProductNo,Number,PackagePrice,Unit,SelectedFlag,"
                             "FoodGroupNo from tcnr order by PackageNo,FoodGroupNo,"
                             "SelectedFlag DESC"),
              {}, [&](QSqlQuery &q) {
                  while (q.next()) {
                      records.add(padded(text(q, 0), 2) + padded(text(q, 1), 5)
                                  + rightAligned(shortest(q.value(2)), 9)
                                  + rightAligned(Money::fromVariant(q.value(3)).toString(), 9)
                                  + padded(text(q, 4), 4) + bytes(text(q, 5) + text(q, 6)));
                  }
              });
    return records.take();
}

} // namespace

QList<File> build(Database db, Variant variant)
{
    return {
        dishes(db, variant),
        classes(db, variant),
        twoColumns(db, QStringLiteral("客户要求表.txt"),
                   QStringLiteral("select SerialNumber,Names from kw order by SerialNumber"), 3,
                   20),
        twoColumns(db, QStringLiteral("退菜理由表.txt"),
                   QStringLiteral("select SerialNumber,RetreatReason from tcly order by "
                                  "SerialNumber"),
                   2, 20),
        twoColumns(db, QStringLiteral("菜品套餐表.txt"),
                   QStringLiteral("select PackageNo,PackageName from tc order by PackageNo"), 2,
                   20),
        setContents(db),
    };
}

QString write(const QString &folder, const QList<File> &files)
{
    const QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        return QStringLiteral("无法创建文件夹：") + QDir::toNativeSeparators(folder);
    QStringList written;
    auto discard = [&] {
        for (const QString &temporary : written)
            QFile::remove(temporary);
    };
    for (const File &f : files) {
        QFile out(dir.filePath(f.name + QStringLiteral(".tmp")));
        const bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && out.write(f.content) == f.content.size() && out.flush();
        if (out.isOpen())
            out.close();
        if (!ok) {
            const QString reason = out.errorString();
            QFile::remove(out.fileName());
            discard();
            return f.name + QStringLiteral(" 写入失败：") + reason;
        }
        written << out.fileName();
    }
    // rename(2) replaces the old file in one step; QFile::rename would refuse an existing one.
    for (int i = 0; i < files.size(); ++i) {
        const QString target = dir.filePath(files[i].name);
        if (std::rename(QFile::encodeName(written[i]).constData(),
                        QFile::encodeName(target).constData())
            != 0) {
            written = written.mid(i);
            discard();
            return files[i].name + QStringLiteral(" 写入失败：")
                + QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    return QString();
}

} // namespace OrderingDeviceFiles
