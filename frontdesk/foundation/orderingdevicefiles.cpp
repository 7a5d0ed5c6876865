/*
 * Builds the ordering device's six fixed-width text files from the database and writes them into a
 * folder. The Records class assembles each file in memory: every record is a run of GBK fields,
 * each cut or padded to a byte width, and ends in CRLF. build() runs one query per file in a fixed
 * order, and write() stores every file under a temporary name before renaming them all into place.
 */
#include "orderingdevicefiles.h"

#include "wnCommon.h"

#include <platform/money/money.h>
#include <platform/text/gbk.h>
#include <platform/text/utf8text.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace OrderingDeviceFiles {

const QString question = QStringLiteral("确定要生成点菜机资料吗?");

namespace {

// The sp.Flag value that dishes() binds, so that only rows carrying it go into the dish file.
const QString menuItem = QStringLiteral("菜品");

/**
 * A file's records, built field by field from the database's UTF-8 bytes: each field is
 * converted to GBK once and padded as bytes, without a QString or a record of its own.
 */
class Records
{
public:
    // The file starts with the given name and empty content; the fields are appended to the
    // content.
    explicit Records(const QString &name)
        : m_file {name, {}}
    { }

    /** Starts a record. */
    void begin()
    {
        // Qt's own growth copied the whole file again for many a record.
        QByteArray &content = m_file.content;
        // The capacity grows geometrically. For example, with a size of 1000 and a capacity of
        // 1100, the needed size is 1256, so 2512 bytes are reserved, and the records that follow
        // append without reallocating.
        const qsizetype needed = content.size() + kRecordRoom;
        if (needed > content.capacity())
            content.reserve(2 * needed);
    }
    /** The field as it is. */
    void add(QByteArrayView utf8) { appendGbk(m_file.content, utf8); }
    void add(char c) { m_file.content.append(c); }
    void addBlanks(int n) { m_file.content.append(n, ' '); }
    /** The field in GBK, good until the next field is converted. */
    QByteArrayView gbk(QByteArrayView utf8)
    {
        // resize(0) keeps the allocation, so every field reuses one buffer. The returned view
        // dangles once gbk() is called again, which is why dishes() uses its unit view before
        // converting another field.
        m_field.resize(0);
        appendGbk(m_field, utf8);
        return m_field;
    }
    /** The field cut or padded to n bytes (appendGbkPadded). */
    void padded(QByteArrayView utf8, int n) { paddedGbk(gbk(utf8), n); }
    void paddedGbk(QByteArrayView gbk, int n) { appendGbkPadded(m_file.content, gbk, n); }
    /** A number's text right-aligned in n characters (PadToCharWidth). */
    void rightAligned(const QString &number, int n)
    {
        // The usual number: ASCII without blanks, which fits.
        if (number.size() <= n && std::all_of(number.begin(), number.end(), [](QChar c) {
                // Printable ASCII takes one byte and one column, so the blanks are counted
                // directly. For example, "12.50" in 9 gets 4 blanks and then 5 bytes.
                return c.unicode() > ' ' && c.unicode() < 0x80;
            })) {
            addBlanks(n - int(number.size()));
            m_file.content.append(number.toLatin1());
        } else {
            // Text with blanks, non-ASCII characters or too many characters goes through
            // PadToCharWidth and is then converted.
            m_file.content.append(toGbk(PadToCharWidth(number, n)));
        }
    }
    // Every record ends with CRLF, including the last one.
    void end() { m_file.content.append("\r\n", 2); }
    // Moves the file out; the Records object holds nothing usable afterwards.
    File take() { return std::move(m_file); }

private:
    // More than a record of the menu files takes, but for a code out of the ordinary.
    static constexpr qsizetype kRecordRoom = 256;

    File m_file;
    QByteArray m_field; // a field in GBK before its padding
};

/** The text as QString::trimmed().toUpper() gives it, written into buffer. */
QByteArrayView trimmedUpper(QByteArrayView utf8, QByteArray &buffer)
{
    const QByteArrayView trimmed = trimmedUtf8(utf8);
    // The ASCII path changes only a to z, so " ab1 " becomes "AB1". Other text goes through
    // QString for Unicode uppercasing. The view points into buffer and stays valid until buffer
    // changes.
    if (std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return uchar(c) < 0x80; })) {
        buffer.resize(trimmed.size());
        std::transform(trimmed.begin(), trimmed.end(), buffer.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    } else {
        buffer = QString::fromUtf8(trimmed).toUpper().toUtf8();
    }
    return buffer;
}

/** The shortest decimal of a quantity: 1, 0.5, 12.25. */
QString shortest(const QVariant &value)
{
    // Fifteen significant digits in 'g' format drop trailing zeros: 0.5 gives "0.5" and 2.0 gives
    // "2".
    return QString::number(value.toDouble(), 'g', 15);
}

File dishes(Database db, Variant variant)
{
    Records records(QStringLiteral("菜品表.txt"));
    // Only the DeviceMenu variant trims the fields; the other variants write them as read. The
    // mnemonic is trimmed in every case.
    const bool trim = variant == Variant::DeviceMenu;
    const auto field = [trim](QByteArrayView text) { return trim ? trimmedUtf8(text) : text; };
    QByteArray mnemonic;
    db.readRows(QStringLiteral("select sp.ProductNo,sp.ProductName,sp.Mnemonic,sp.Unit,sp.Price,"
                               "dl.SerialNumber from sp,dl where sp.Flag=? and "
                               "sp.LargeClass=dl.LargeClass order by sp.ProductNo"),
                {menuItem}, [&](const DbRowView &row) {
                    records.begin();
                    // Field layout: product number and class serial number unpadded, name 20
                    // bytes, price with two decimals right-aligned in 9, unit twice in 4 bytes
                    // each, '0', 45 blanks, uppercased mnemonic in 10 bytes.
                    records.add(field(row.text(0)));
                    records.add(field(row.text(5)));
                    records.padded(field(row.text(1)), 20);
                    records.rightAligned(Money::fromVariant(row.value(4)).toString(2), 9);
                    // The unit is converted once and padded twice; no other conversion happens in
                    // between, so its view stays valid.
                    const QByteArrayView unit = records.gbk(field(row.text(3)));
                    records.paddedGbk(unit, 4);
                    records.paddedGbk(unit, 4);
                    records.add('0');
                    records.addBlanks(45);
                    records.padded(trimmedUpper(row.text(2), mnemonic), 10);
                    records.end();
                });
    return records.take();
}

File classes(Database db, Variant variant)
{
    Records records(QStringLiteral("菜品类别表.txt"));
    // OnlineOrders lists every class. The other variants leave out the two classes bound as
    // parameters, so the two values must match the two placeholders.
    const QString sql = variant == Variant::OnlineOrders
        ? QStringLiteral("select SerialNumber,LargeClass from dl order by SerialNumber")
        : QStringLiteral("select SerialNumber,LargeClass from dl where LargeClass not in (?,?) "
                         "order by SerialNumber");
    const QVariantList values = variant == Variant::OnlineOrders
        ? QVariantList()
        : QVariantList {QStringLiteral("套餐"), QStringLiteral("全部")};
    db.readRows(sql, values, [&](const DbRowView &row) {
        records.begin();
        records.padded(row.text(0), 2);
        records.padded(row.text(1), 10);
        records.end();
    });
    return records.take();
}

/** A file of two padded columns of one table. */
File twoColumns(Database db, const QString &name, const QString &sql, int width1, int width2)
{
    Records records(name);
    db.readRows(sql, {}, [&](const DbRowView &row) {
        records.begin();
        records.padded(row.text(0), width1);
        records.padded(row.text(1), width2);
        records.end();
    });
    return records.take();
}

File setContents(Database db)
{
    Records records(QStringLiteral("菜品套餐内容表.txt"));
    // The rows are grouped by package and food group, with the higher SelectedFlag first within
    // each group.
    db.readRows(QStringLiteral("select PackageNo,ProductNo,Number,PackagePrice,Unit,SelectedFlag,"
                               "FoodGroupNo from tcnr order by PackageNo,FoodGroupNo,"
                               "SelectedFlag DESC"),
                {}, [&](const DbRowView &row) {
                    records.begin();
                    records.padded(row.text(0), 2);
                    records.padded(row.text(1), 5);
                    // The quantity is written in its shortest decimal form, and the package price
                    // in Money's default text form.
                    records.rightAligned(shortest(row.value(2)), 9);
                    records.rightAligned(Money::fromVariant(row.value(3)).toString(), 9);
                    records.padded(row.text(4), 4);
                    // SelectedFlag and FoodGroupNo are appended unpadded.
                    records.add(row.text(5));
                    records.add(row.text(6));
                    records.end();
                });
    return records.take();
}

} // namespace

QList<File> build(Database db, Variant variant)
{
    // The six files are built in this order, and write() renames them in the same order.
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
    // mkpath creates the folder and any missing parents; it also succeeds if the folder already
    // exists.
    if (!dir.mkpath(QStringLiteral(".")))
        return QStringLiteral("无法创建文件夹：") + QDir::toNativeSeparators(folder);
    QStringList written;
    // Removes the temporary files still listed in written.
    auto discard = [&] {
        for (const QString &temporary : written)
            QFile::remove(temporary);
    };
    for (const File &f : files) {
        // Each file goes to a ".tmp" name first, so a failed write leaves the existing files
        // untouched.
        QFile out(dir.filePath(f.name + QStringLiteral(".tmp")));
        // A short write or a failed flush counts as a failure, just as a failed open does.
        const bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && out.write(f.content) == f.content.size() && out.flush();
        if (out.isOpen())
            out.close();
        if (!ok) {
            // The error text is read before remove() can change the file's state.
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
            // Files before index i are already renamed and stay replaced, so only temporaries i
            // onward are removed. For example, a failure at i = 2 removes the temporaries of files
            // 2 to 5.
            written = written.mid(i);
            discard();
            // errno is read straight after the failing rename, before another call can overwrite
            // it.
            return files[i].name + QStringLiteral(" 写入失败：")
                + QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    // An empty string means that every file was replaced.
    return QString();
}

} // namespace OrderingDeviceFiles
