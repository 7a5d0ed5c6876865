/*
 * Checks the wnCommon helpers that a till uses for text and export. ScrambleText and
 * UnscrambleText turn text into upper-case hex of its GBK bytes under a key and back again.
 * PadToByteWidth and appendGbkPadded fit text to a width in GBK bytes, and PadToCharWidth fits it
 * to a width in characters. ExportGridToExcel writes the visible columns of a QTableView to an
 * .xlsx workbook. The export tests swap in a message-box responder that records every message
 * instead of showing it. They read the workbook back by running the external unzip tool and
 * parsing its XML with QXmlStreamReader.
 */
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/wnCommon.h>

#include <common/tillsettings.h>
#include <platform/text/gbk.h>

#include <QApplication>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ensureApplication()
{
    // The QApplication is created only if no application exists yet; it then stays alive for the
    // rest of the process.
    if (QCoreApplication::instance())
        return;
    // Static storage is needed because QApplication keeps referring to argc and argv after it is
    // constructed.
    static int argc = 1;
    static char name[] = "tests_foundation";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// ---------------------------------------------------------------------------------------------
// Scrambler

class ScrambleTextTest : public ::testing::Test
{
protected:
    // Reloading the settings discards the override set in the fallback-key test, so it cannot
    // reach later tests.
    void TearDown() override { TillSettings::reload(); }
};

TEST_F(ScrambleTextTest, known_values_pin_the_algorithm)
{
    // Exact outputs are pinned, so any change to the algorithm fails here even if round trips
    // still work.
    EXPECT_EQ(ScrambleText(QStringLiteral("AB"), QStringLiteral("kemo")), QStringLiteral("002A09"));
    // D6 D0: the second step wraps at 255, not 256
    EXPECT_EQ(ScrambleText(QStringLiteral("中"), QStringLiteral("kemo")), QStringLiteral("00BDEB"));
}

TEST_F(ScrambleTextTest, round_trip_of_chinese_and_ascii_texts)
{
    const QStringList texts
        = {QStringLiteral("a"), QStringLiteral("Store-001"), QStringLiteral("宫保鸡丁"),
           QStringLiteral(" 中文 店名 01 "), QStringLiteral("~!@#$%^&*()_+")};
    const QStringList keys
        = {QStringLiteral("kemo"), QStringLiteral("pemwaxo"), QStringLiteral("x")};
    for (const QString &key : keys) {
        for (const QString &text : texts) {
            // Each scrambled text starts with "00" and holds two hex digits per GBK byte. For
            // example, four Chinese characters take 8 bytes, giving 2 + 16 = 18 characters.
            const QString scrambled = ScrambleText(text, key);
            SCOPED_TRACE(
                (key + QLatin1Char('/') + text + QLatin1Char('/') + scrambled).toStdString());
            EXPECT_TRUE(scrambled.startsWith(QLatin1String("00")));
            EXPECT_EQ(scrambled.size(), 2 + 2 * gbkByteLength(text));
            EXPECT_EQ(scrambled, scrambled.toUpper());
            EXPECT_EQ(UnscrambleText(scrambled, key), text);
        }
    }
}

TEST_F(ScrambleTextTest, blank_text_scrambles_and_unscrambles_to_empty)
{
    // Null, spaces-only and tab-only input all give a null QString in both directions.
    for (const QString &blank : {QString(), QStringLiteral("   "), QStringLiteral("\t")}) {
        EXPECT_EQ(ScrambleText(blank, QStringLiteral("kemo")), QString());
        EXPECT_EQ(UnscrambleText(blank, QStringLiteral("kemo")), QString());
    }
}

TEST_F(ScrambleTextTest, empty_key_unscrambles_with_the_fallback_key)
{
    const QString text = QStringLiteral("门店01");
    // Text scrambled with this key unscrambles with an empty key, so this key serves as the
    // fallback when no override is set.
    EXPECT_EQ(UnscrambleText(ScrambleText(text, QStringLiteral("pemwaxo")), QString()), text);

    TillSettings::setOverride(QStringLiteral("Secrets/UnscrambleFallbackKey"),
                              QStringLiteral("site"));
    // After the override, the setting replaces the fallback key, and text scrambled with an empty
    // key round-trips as well.
    EXPECT_EQ(UnscrambleText(ScrambleText(text, QStringLiteral("site")), QString()), text);
    EXPECT_EQ(UnscrambleText(ScrambleText(text, QString()), QString()), text);
}

TEST_F(ScrambleTextTest, malformed_input_decodes_without_failing)
{
    const QString key = QStringLiteral("kemo");
    const QString scrambled = ScrambleText(QStringLiteral("AB"), key);
    // An odd trailing digit is ignored
    EXPECT_EQ(UnscrambleText(scrambled + QLatin1Char('F'), key), QStringLiteral("AB"));
    // Lower-case digits are hexadecimal too
    EXPECT_EQ(UnscrambleText(scrambled.toLower(), key), QStringLiteral("AB"));
    // Whatever else comes in gives some text and no crash
    for (const QString &junk :
         {QStringLiteral("0"), QStringLiteral("00"), QStringLiteral("ZZ"), QStringLiteral("00GG12"),
          QStringLiteral("中文中文"), QStringLiteral("FFFFFFFFFFFF")}) {
        // Results are deliberately unchecked; these calls only have to return without crashing.
        UnscrambleText(junk, key);
        UnscrambleText(junk, QString());
    }
}

// ---------------------------------------------------------------------------------------------
// Padding

struct PadCase
{
    // The input text, the width n, and the exact string expected at that width.
    QString text;
    int n;
    QString expected;
};

// Lets gtest print a case readably when a parameterised test fails.
void PrintTo(const PadCase &c, std::ostream *os)
{
    *os << '"' << c.text.toStdString() << "\" to " << c.n << " = \"" << c.expected.toStdString()
        << '"';
}

// The bytes a device file's field takes.
QByteArray paddedGbk(const QByteArray &gbk, int n)
{
    // appendGbkPadded adds to whatever is already in out, so starting from an empty array yields
    // just the padded field.
    QByteArray out;
    appendGbkPadded(out, gbk, n);
    return out;
}

class PadToByteWidthTest : public ::testing::TestWithParam<PadCase>
{
};

TEST_P(PadToByteWidthTest, pads_or_cuts_to_the_width)
{
    // Widths count GBK bytes, where a Chinese character takes two. Trace: "宫保鸡" at width 5 is cut
    // to the 4 bytes of "宫保", then one space fills the fifth byte.
    const PadCase &c = GetParam();
    EXPECT_EQ(PadToByteWidth(c.text, c.n), c.expected) << c.text.toStdString() << " to " << c.n;
}

// The device files pad fields already converted; the bytes must come out as the text's would.
TEST_P(PadToByteWidthTest, converted_bytes_pad_alike)
{
    const PadCase &c = GetParam();
    // Padding text first and converting it must produce the same bytes as converting first and
    // padding the bytes.
    EXPECT_EQ(paddedGbk(toGbk(c.text), c.n), toGbk(c.expected))
        << c.text.toStdString() << " to " << c.n;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PadToByteWidthTest,
    ::testing::Values(PadCase {QStringLiteral("宫保鸡"), 4, QStringLiteral("宫保")},
                      PadCase {QStringLiteral("宫保鸡"), 5, QStringLiteral("宫保 ")},
                      PadCase {QStringLiteral("宫保鸡"), 6, QStringLiteral("宫保鸡")},
                      PadCase {QStringLiteral("宫保鸡"), 8, QStringLiteral("宫保鸡  ")},
                      PadCase {QStringLiteral("abcdef"), 4, QStringLiteral("abcd")},
                      PadCase {QStringLiteral("ab"), 4, QStringLiteral("ab  ")},
                      // surrounding blanks go when the text fits, and the width still holds
                      PadCase {QStringLiteral(" ab "), 6, QStringLiteral("ab    ")},
                      PadCase {QStringLiteral(" ab "), 4, QStringLiteral(" ab ")},
                      // a cut never splits a Chinese character and fills what it can
                      PadCase {QStringLiteral("a宫保"), 4, QStringLiteral("a宫 ")},
                      PadCase {QStringLiteral("a宫保"), 2, QStringLiteral("a ")},
                      PadCase {QStringLiteral("宫a保"), 3, QStringLiteral("宫a")},
                      PadCase {QStringLiteral("宫保"), 1, QStringLiteral(" ")},
                      PadCase {QStringLiteral("宫保"), 0, QString()},
                      PadCase {QString(), 3, QStringLiteral("   ")}));

TEST(PadToByteWidthPropertyTest, mixed_text_always_takes_exactly_n_bytes)
{
    const QStringList texts
        = {QStringLiteral("可乐 Cola 2瓶"), QStringLiteral(" 米饭 "), QStringLiteral("A套餐（大）"),
           QStringLiteral("x😀宫"), QStringLiteral("\t米饭\r\n")};
    for (const QString &text : texts) {
        // Every width from 0 to 16 must give exactly n GBK bytes, even for text with an emoji,
        // tabs, CR/LF and full-width brackets, and the byte-level padding must agree.
        for (int n = 0; n <= 16; ++n) {
            const QString padded = PadToByteWidth(text, n);
            EXPECT_EQ(gbkByteLength(padded), n) << text.toStdString() << " to " << n;
            EXPECT_EQ(paddedGbk(toGbk(text), n), toGbk(padded))
                << text.toStdString() << " to " << n;
        }
    }
}

class PadToCharWidthTest : public ::testing::TestWithParam<PadCase>
{
};

// Widths count characters, not bytes: "宫保" at width 3 gets one leading space. Text is
// right-aligned, outer blanks are trimmed, and over-long text keeps its leftmost characters.
TEST_P(PadToCharWidthTest, right_aligns_or_cuts_to_the_width)
{
    const PadCase &c = GetParam();
    EXPECT_EQ(PadToCharWidth(c.text, c.n), c.expected) << c.text.toStdString() << " to " << c.n;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PadToCharWidthTest,
    ::testing::Values(PadCase {QStringLiteral("ab"), 4, QStringLiteral("  ab")},
                      PadCase {QStringLiteral("abcdef"), 4, QStringLiteral("abcd")},
                      PadCase {QStringLiteral("abcd"), 4, QStringLiteral("abcd")},
                      PadCase {QStringLiteral(" ab "), 2, QStringLiteral("ab")},
                      PadCase {QStringLiteral(" ab "), 4, QStringLiteral("  ab")},
                      PadCase {QStringLiteral("12.50"), 8, QStringLiteral("   12.50")},
                      PadCase {QStringLiteral("宫保"), 3, QStringLiteral(" 宫保")},
                      PadCase {QStringLiteral("ab"), 0, QString()}));

// ---------------------------------------------------------------------------------------------
// Grid export

class RecordingResponder : public MessageBoxResponder
{
public:
    // Every box is recorded as "caption: text" and answered with 1 at once, so no dialog can block
    // the test.
    int respond(MessageBoxKind, const QString &caption, const QString &text) override
    {
        shown.append(caption + QLatin1String(": ") + text);
        return 1;
    }
    QStringList shown;
};

class ExportGridToExcelTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ensureApplication(); }
    void SetUp() override
    {
        // The previous responder is kept so that TearDown can restore it and later suites see the
        // usual boxes.
        m_previous = setMessageBoxResponder(&m_boxes);
        m_view.setModel(&m_model);
    }
    void TearDown() override { setMessageBoxResponder(m_previous); }

    void fill(const QStringList &titles, const QList<QStringList> &rows)
    {
        // The column count is set from the titles before any rows are appended. The model takes
        // ownership of each QStandardItem.
        m_model.setColumnCount(int(titles.size()));
        m_model.setHorizontalHeaderLabels(titles);
        for (const QStringList &row : rows) {
            QList<QStandardItem *> items;
            for (const QString &value : row)
                items.append(new QStandardItem(value));
            m_model.appendRow(items);
        }
    }

    QString file(const QString &name) const { return m_dir.filePath(name); }

    static QByteArray unzip(const QString &zip, const QString &entry)
    {
        QProcess process;
        // "unzip -p" writes a single entry to standard output. Waiting with -1 has no timeout. If
        // unzip cannot start, the expectation records a failure and an empty array comes back.
        process.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, entry});
        EXPECT_TRUE(process.waitForStarted(-1)) << "the workbook is read with unzip";
        process.waitForFinished(-1);
        return process.readAllStandardOutput();
    }

    struct Cell
    {
        QString text;
        bool isString = false;
        bool styled = false;
    };

    /** The cells of the first sheet by reference ("A1"), shared strings resolved. */
    static QMap<QString, Cell> readCells(const QString &zip)
    {
        // Shared strings are collected in document order, so a cell's index value is its position
        // in this list.
        QStringList strings;
        QXmlStreamReader shared(unzip(zip, QStringLiteral("xl/sharedStrings.xml")));
        while (!shared.atEnd()) {
            if (shared.readNext() == QXmlStreamReader::StartElement && shared.name() == u"t")
                strings.append(shared.readElementText());
        }
        QMap<QString, Cell> cells;
        QXmlStreamReader sheet(unzip(zip, QStringLiteral("xl/worksheets/sheet1.xml")));
        QString ref;
        while (!sheet.atEnd()) {
            if (sheet.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (sheet.name() == u"c") {
                // Each <c> element sets the current reference. Writing to cells[ref] creates an
                // entry even when the cell has no value, so contains() reports every cell that was
                // written.
                ref = sheet.attributes().value(QLatin1String("r")).toString();
                cells[ref].isString = sheet.attributes().value(QLatin1String("t")) == u"s";
                cells[ref].styled = sheet.attributes().hasAttribute(QLatin1String("s"));
            } else if (sheet.name() == u"v") {
                const QString v = sheet.readElementText();
                // A string cell holds an index into the shared strings; any other cell holds its
                // literal value.
                cells[ref].text = cells[ref].isString ? strings.value(v.toInt()) : v;
            }
        }
        return cells;
    }

    QStandardItemModel m_model;
    QTableView m_view;
    // The temporary directory and everything written into it are removed when the fixture is
    // destroyed.
    QTemporaryDir m_dir;
    RecordingResponder m_boxes;
    MessageBoxResponder *m_previous = nullptr;
};

TEST_F(ExportGridToExcelTest, writes_titles_and_rows_of_visible_columns)
{
    fill({QStringLiteral("单号"), QStringLiteral("金额"), QStringLiteral("备注"),
          QStringLiteral("菜名")},
         {{QStringLiteral("0012"), QStringLiteral("12.50"), QStringLiteral("secret"),
           QStringLiteral(" 宫保鸡丁 ")},
          {QStringLiteral("0013"), QStringLiteral("n/a"), QString(), QStringLiteral("米饭")}});
    // Column C is hidden, so no C cell may appear in the sheet at all.
    m_view.setColumnHidden(2, true);

    ASSERT_TRUE(ExportGridToExcel(&m_view, file(QStringLiteral("out.xlsx"))));
    EXPECT_TRUE(m_boxes.shown.isEmpty());
    // The workbook must name its sheet as the string given here.
    EXPECT_TRUE(unzip(file(QStringLiteral("out.xlsx")), QStringLiteral("xl/workbook.xml"))
                    .contains("name=\"数据库数据\""));

    const QMap<QString, Cell> cells = readCells(file(QStringLiteral("out.xlsx")));
    EXPECT_EQ(cells.value(QStringLiteral("A1")).text, QStringLiteral("单号"));
    // Header cells carry a style attribute, and data cells do not.
    EXPECT_TRUE(cells.value(QStringLiteral("A1")).styled);
    EXPECT_EQ(cells.value(QStringLiteral("D1")).text, QStringLiteral("菜名"));
    // "号" column: text, zeros kept
    EXPECT_EQ(cells.value(QStringLiteral("A2")).text, QStringLiteral("0012"));
    EXPECT_TRUE(cells.value(QStringLiteral("A2")).isString);
    EXPECT_FALSE(cells.value(QStringLiteral("A2")).styled);
    // other columns: numbers as numbers, the rest as trimmed text
    EXPECT_EQ(cells.value(QStringLiteral("B2")).text, QStringLiteral("12.5"));
    EXPECT_FALSE(cells.value(QStringLiteral("B2")).isString);
    EXPECT_EQ(cells.value(QStringLiteral("B3")).text, QStringLiteral("n/a"));
    EXPECT_EQ(cells.value(QStringLiteral("D2")).text, QStringLiteral("宫保鸡丁"));
    EXPECT_EQ(cells.value(QStringLiteral("A3")).text, QStringLiteral("0013"));
    // the hidden column stays empty
    for (const QString &ref : {QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3")})
        EXPECT_FALSE(cells.contains(ref)) << ref.toStdString();
    // There are only two data rows, so row 4 must not exist.
    EXPECT_FALSE(cells.contains(QStringLiteral("A4")));
}

TEST_F(ExportGridToExcelTest, empty_grid_warns_and_writes_nothing)
{
    fill({QStringLiteral("单号")}, {});
    // An empty grid returns false, records exactly one warning with this caption and text, and
    // creates no file.
    EXPECT_FALSE(ExportGridToExcel(&m_view, file(QStringLiteral("out.xlsx"))));
    EXPECT_EQ(m_boxes.shown, QStringList {QStringLiteral("警告: 数据为空不能进行保存")});
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("out.xlsx"))));
}

TEST_F(ExportGridToExcelTest, empty_file_name_does_nothing)
{
    fill({QStringLiteral("单号")}, {{QStringLiteral("1")}});
    // An empty file name returns false without showing any message.
    EXPECT_FALSE(ExportGridToExcel(&m_view, QString()));
    EXPECT_TRUE(m_boxes.shown.isEmpty());
}

TEST_F(ExportGridToExcelTest, unwritable_file_shows_a_message)
{
    fill({QStringLiteral("单号")}, {{QStringLiteral("1")}});
    // A path inside a folder that does not exist fails with exactly one message, whose caption is
    // the prefix checked below.
    EXPECT_FALSE(ExportGridToExcel(&m_view, file(QStringLiteral("no/such/out.xlsx"))));
    ASSERT_EQ(m_boxes.shown.size(), 1);
    EXPECT_TRUE(m_boxes.shown.first().startsWith(QStringLiteral("提示: ")));
}

} // namespace
