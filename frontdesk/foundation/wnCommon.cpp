/*
 * Implements the sn.ini scrambler, padding to GBK byte or character widths, the menu popup and the
 * export of a grid to a workbook through libxlsxwriter. ScrambleText and UnscrambleText share one
 * chain: each hex pair depends on the pair before it and on the key character at an index that
 * cycles through the key, so pairs must be decoded in the order they were written. The padders
 * measure widths with toGbk. The export loads every row of the model first and keeps a wait cursor
 * up until the workbook is closed.
 */
#include "wnCommon.h"

#include <frontdesk/foundation/ui/messageboxes.h>

#include <common/tillsettings.h>
#include <platform/text/gbk.h>

#include <QAbstractItemModel>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QRegularExpression>
#include <QTableView>
#include <QtDebug>

#include <xlsxwriter.h>

#include <cmath>

namespace {

// Trimming as the stored texts were trimmed: control characters and blanks only, so a
// full-width blank, which takes two columns on a slip, stays.
QString trimBlanks(const QString &text)
{
    int begin = 0;
    int end = int(text.size());
    // A text made only of blanks and control characters trims to an empty string.
    while (begin < end && text.at(begin).unicode() <= ' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= ' ')
        --end;
    return text.mid(begin, end - begin);
}

QString blanks(int n)
{
    return n > 0 ? QString(n, QLatin1Char(' ')) : QString();
}

QString effectiveKey(const QString &key)
{
    return key.isEmpty() ? TillSettings::unscrambleFallbackKey() : key;
}

QString hexPair(int value)
{
    return QString::number(value, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

// The value of the digit pair at index i, 0 when the pair is incomplete or not hexadecimal.
int pairValue(const QString &text, int i)
{
    // A pair that starts before the text or runs past its end counts as 0.
    if (i < 0 || i + 2 > text.size())
        return 0;
    int value = 0;
    for (int k = i; k < i + 2; ++k) {
        const ushort u = text.at(k).unicode();
        int digit = -1;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else if (u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        if (digit < 0)
            return 0;
        // For example, "3F" gives 3*16+15 = 63.
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

QString ScrambleText(const QString &text, const QString &key)
{
    if (trimBlanks(text).isEmpty())
        return {};
    const QString k = effectiveKey(key);
    // The chain starts at 0, so every scrambled text begins with "00".
    int a = 0;
    QString out = hexPair(a);
    const QByteArray bytes = toGbk(text);
    int keyIndex = 0;
    for (const char byte : bytes) {
        // Each value is the previous value plus the byte, modulo 255, XORed with the key
        // character. For example, with a=0, byte 0x41 (65) and a key character of code 1: 65 % 255
        // = 65, 65^1 = 64, written as "40".
        a = ((a + int(uchar(byte))) % 255) ^ int(k.at(keyIndex).unicode());
        keyIndex = (keyIndex + 1) % k.size();
        out += hexPair(a);
    }
    return out;
}

QString UnscrambleText(const QString &text, const QString &key)
{
    if (trimBlanks(text).isEmpty())
        return {};
    const QString k = effectiveKey(key);
    int a = pairValue(text, 0);
    // Half the text length is enough room, because the first pair holds only the start value.
    QByteArray buffer(text.size() / 2, '\0');
    int keyIndex = 0;
    // The first pair after the start value is decoded even when the text has no more digits.
    for (int i = 0; i < buffer.size(); ++i) {
        const int c = pairValue(text, 2 * i + 2);
        // The XOR restores (previous + byte) % 255; subtracting the previous value, plus 255 when
        // the result would not be positive, gives the byte back. For example, c=64 and key code 1
        // give d=65, and with a=0 the byte is 65.
        const int d = c ^ int(k.at(keyIndex).unicode());
        keyIndex = (keyIndex + 1) % k.size();
        buffer[i] = char((d > a ? d - a : d - a + 255) & 0xFF);
        // The chain continues from the scrambled value c, which is what ScrambleText held in a
        // after its XOR.
        a = c;
        // The loop stops once no complete pair follows. For "00AABB" (6 digits), i=0 decodes "AA"
        // and 5>=6 is false; i=1 decodes "BB" and 7>=6 stops the loop. The unused third byte stays
        // zero.
        if (2 * (i + 1) + 3 >= text.size())
            break;
    }
    // Decoding ends at the first zero byte, which also drops the unused tail of the buffer.
    const int end = buffer.indexOf('\0');
    return fromGbk(end < 0 ? buffer : buffer.left(end));
}

QString PadToByteWidth(const QString &text, int n)
{
    if (n <= 0)
        return {};
    const QByteArray bytes = toGbk(text);
    // A text already n bytes wide is returned as it is, blanks included.
    if (n == bytes.size())
        return text;
    if (n > bytes.size()) {
        const QString trimmed = trimBlanks(text);
        // Padding is counted from the trimmed text. For example, "ab " with n=5 becomes "ab" plus
        // three blanks.
        return trimmed + blanks(n - gbkByteLength(trimmed));
    }
    // toGbk gives one or two bytes per character (a lead byte of 0x81 or more starts two), so
    // the text and its bytes can be walked together.
    int chars = 0;
    int used = 0;
    while (chars < text.size()) {
        const int width = uchar(bytes.at(used)) >= 0x81 ? 2 : 1;
        // A two-byte character that would cross n is left out and a blank fills its place. For
        // example, "中文" with n=3 gives "中" and one blank.
        if (used + width > n)
            break;
        used += width;
        // A surrogate pair advances the walk by two QChars as one character.
        chars += text.at(chars).isHighSurrogate() && chars + 1 < text.size()
                && text.at(chars + 1).isLowSurrogate()
            ? 2
            : 1;
    }
    return text.left(chars) + blanks(n - used);
}

QString PadToCharWidth(const QString &text, int n)
{
    if (n <= 0)
        return {};
    const QString trimmed = trimBlanks(text);
    // For example, "  12" with n=4 trims to "12" and gets two leading blanks. A longer text is cut
    // from the untrimmed original.
    if (trimmed.size() <= n)
        return blanks(n - int(trimmed.size())) + trimmed;
    return text.left(n);
}

void PopupAtCursor(QMenu *menu)
{
    if (menu)
        menu->popup(QCursor::pos());
}

namespace {

class WaitCursor
{
public:
    // The override cursor is used only when a GUI application exists; the destructor restores it
    // on every return path of the export.
    WaitCursor()
        : m_active(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
    {
        if (m_active)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (m_active)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool m_active;
};

// What a workbook turns into a number when typed in; longer digit runs would lose digits.
bool looksLikeNumber(const QString &text)
{
    // Accepts plain decimals such as "12", "-3." or ".5", but not exponents or thousands
    // separators.
    static const QRegularExpression number(QStringLiteral("^[-+]?(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!number.match(text).hasMatch())
        return false;
    int digits = 0;
    for (const QChar c : text)
        digits += c.isDigit() ? 1 : 0;
    // For example, a 16-digit card number is written as text rather than rounded as a number.
    return digits <= 15;
}

} // namespace

bool ExportGridToExcel(QTableView *grid, const QString &fileName)
{
    QAbstractItemModel *model = grid ? grid->model() : nullptr;
    if (model) {
        // Models that load rows lazily give up all their rows, so the export is not limited to the
        // rows already loaded.
        while (model->canFetchMore(QModelIndex()))
            model->fetchMore(QModelIndex());
    }
    if (!model || model->rowCount() == 0) {
        ShowMessageBox(QStringLiteral("数据为空不能进行保存"), QStringLiteral("警告"));
        return false;
    }
    if (fileName.isEmpty())
        return false;

    WaitCursor wait;
    const QString failed
        = QStringLiteral("无法保存Excel文件：%1").arg(QDir::toNativeSeparators(fileName));
    lxw_workbook *workbook = workbook_new(QFile::encodeName(fileName).constData());
    if (!workbook) {
        ShowMessageBox(failed, QStringLiteral("提示"));
        return false;
    }
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "数据库数据");
    lxw_format *bold = workbook_add_format(workbook);
    format_set_bold(bold);

    // A cell holds at most this many characters.
    constexpr int maxCellText = 32767;
    const QHeaderView *header = grid->horizontalHeader();
    const int rows = model->rowCount();
    for (int visual = 0; visual < model->columnCount(); ++visual) {
        // Columns are walked in the order shown on screen, and each cell goes at its visual
        // position, so a hidden column leaves its sheet column empty.
        const int column = header->logicalIndex(visual);
        if (column < 0 || grid->isColumnHidden(column))
            continue;
        const QString title = model->headerData(column, Qt::Horizontal).toString();
        worksheet_write_string(sheet, 0, lxw_col_t(visual),
                               title.left(maxCellText).toUtf8().constData(), bold);
        const bool asText = title.contains(QStringLiteral("号"));
        for (int row = 0; row < rows; ++row) {
            const QString value = model->index(row, column).data().toString().trimmed();
            // An empty or all-blank value leaves its cell blank.
            if (value.isEmpty())
                continue;
            const lxw_row_t cellRow = lxw_row_t(row + 1);
            if (!asText && looksLikeNumber(value)) {
                worksheet_write_number(sheet, cellRow, lxw_col_t(visual), value.toDouble(),
                                       nullptr);
            } else {
                worksheet_write_string(sheet, cellRow, lxw_col_t(visual),
                                       value.left(maxCellText).toUtf8().constData(), nullptr);
            }
        }
    }

    // Closing the workbook writes the file and frees the workbook, so this is where a write
    // failure shows up.
    const lxw_error error = workbook_close(workbook);
    if (error != LXW_NO_ERROR) {
        qWarning("ExportGridToExcel: %s", lxw_strerror(error));
        ShowMessageBox(failed, QStringLiteral("提示"));
        return false;
    }
    return true;
}
