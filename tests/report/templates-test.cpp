/*
 * Checks the shipped report templates and TemplateStore. Each shipped template is loaded at every
 * paper width from the repository folder and prepared by ReportEngine against sample data bound
 * under the data set names the templates read. It is then rendered to text, which must contain the
 * sample store name and a content string, and no prepared line may be wider than the report's
 * columns. Further tests cover the zdss variable, kitchen-ticket titles, marks and name wrapping,
 * and how TemplateStore reduces any path to a checked file name. Others cover loading from a
 * temporary report/ folder, falling back to the file without a width, and picking up rewritten
 * files.
 */
#include <platform/report/columntext.h>
#include <platform/report/reportengine.h>
#include <platform/report/reportrenderers.h>
#include <platform/report/templatestore.h>

#include <tests/support/testdatabase.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The shipped templates live in the repository's report/ folder.
QString shippedFolder()
{
    // TILL_FIXTURES_DIR is a compile-time string literal joined to the suffix. The result is the
    // folder above report/, because TemplateStore and templatePath look in its report/ subfolder,
    // as the temporary-folder test shows.
    return QDir::cleanPath(QStringLiteral(TILL_FIXTURES_DIR "/../.."));
}

// Two order lines with values in the field order given. Money is 2 × 38 = 76 for the first and 4 ×
// 2 = 8 for the second, so the lines sum to 84, which the pre-bill test looks for. The first
// line's long product name also exercises wrapping.
ReportDataSet lines()
{
    return ReportDataSet(
        {QStringLiteral("zj"), QStringLiteral("OddNumbers"), QStringLiteral("DeskName"),
         QStringLiteral("GuestNumber"), QStringLiteral("ProductName"), QStringLiteral("Number"),
         QStringLiteral("Unit"), QStringLiteral("Price"), QStringLiteral("Money"),
         QStringLiteral("PaidIn"), QStringLiteral("Flavor"), QStringLiteral("DiscountMoney"),
         QStringLiteral("DiscountYHMoney")},
        {{1, QStringLiteral("A0100012"), QStringLiteral("大厅一号桌"), 4,
          QStringLiteral("特级秘制红烧狮子头配时令蔬菜"), 2.0, QStringLiteral("份"), 38.0, 76.0,
          76.0, QStringLiteral("少盐 微辣"), 0.0, 0.0},
         {2, QStringLiteral("A0100012"), QStringLiteral("大厅一号桌"), 4, QStringLiteral("米饭"),
          4.0, QStringLiteral("碗"), 2.0, 8.0, 7.5, QString(), 0.0, 0.5}});
}

// The same rows are bound under several names because different templates read different data set
// names, and a name a template reads but the data lacks would leave its band empty.
ReportData sampleData()
{
    ReportData data;
    const ReportDataSet mx = lines();
    for (const char *name : {"frxDBmx", "frxDBmx2"})
        data.bind(QString::fromLatin1(name), mx);
    const ReportDataSet fkd(
        {QStringLiteral("PaymentMethod"), QStringLiteral("PaymentMoney"), QStringLiteral("Flag"),
         QStringLiteral("CashierName")},
        {{QStringLiteral("现金"), 100.0, QStringLiteral("付款"), QStringLiteral("张三")},
         {QStringLiteral("现金"), -16.5, QStringLiteral("找零"), QStringLiteral("张三")}});
    data.bind(QStringLiteral("frxDBfkd"), fkd);
    data.bind(QStringLiteral("frxDBfkd2"), fkd);
    data.bind(QStringLiteral("frxDBzzczjl"),
              ReportDataSet({QStringLiteral("Operation"), QStringLiteral("OlddeskName"),
                             QStringLiteral("NewdeskName"), QStringLiteral("ProductName"),
                             QStringLiteral("Number")},
                            {{QStringLiteral("换台"), QStringLiteral("大厅一号桌"),
                              QStringLiteral("包间二号"), QStringLiteral("米饭"), 1.0}}));
    data.bind(QStringLiteral("frxDBtw"),
              ReportDataSet({QStringLiteral("StoreName"), QStringLiteral("Address")},
                            {{QStringLiteral("川味小馆"), QStringLiteral("人民路1号")}}));
    // zdss is set as a report variable, not a data set field, and the pre-bill test expects its
    // value verbatim in the output.
    data.setVariable(QStringLiteral("zdss"), QStringLiteral("83.50"));
    return data;
}

TEST(ShippedTemplatesTest, every_template_parses_fits_its_paper_and_prints_header_and_content)
{
    const QStringList names
        = {QStringLiteral("cf"),    QStringLiteral("cfyzyd"), QStringLiteral("cc"),
           QStringLiteral("jq"),    QStringLiteral("dc"),     QStringLiteral("zd"),
           QStringLiteral("fkd"),   QStringLiteral("fcfkd"),  QStringLiteral("kcjzd"),
           QStringLiteral("dpztd"), QStringLiteral("htbtd"),  QStringLiteral("sc")};
    const ReportData data = sampleData();
    for (const QString &name : names) {
        // An empty width selects the file without a width suffix, and that file must describe 58
        // mm paper, as checked below.
        for (const QString &width :
             {QStringLiteral("58"), QStringLiteral("76"), QStringLiteral("80"), QString()}) {
            const QString path = TemplateStore::templatePath(shippedFolder(), name, width);
            SCOPED_TRACE(path.toStdString());
            QString error;
            const std::optional<ReportTemplate> report = ReportTemplate::load(path, &error);
            ASSERT_TRUE(report.has_value()) << error.toStdString();
            EXPECT_DOUBLE_EQ(report->paperWidthMm, width.isEmpty() ? 58.0 : width.toDouble());
            const PreparedReport prepared = ReportEngine::prepare(*report, data);
            for (const PreparedPage &page : prepared.pages) {
                for (const PreparedLine &line : page.lines) {
                    // widthFactor scales a line's display width by its text size, so a double-size
                    // line counts twice. The product must not exceed the prepared column count.
                    EXPECT_LE(ColumnText::width(line.text) * widthFactor(line.size),
                              prepared.columns)
                        << line.text.toStdString();
                }
            }
            const QString text = ReportRender::toText(prepared);
            EXPECT_TRUE(text.contains(QStringLiteral("川味小馆")));
            // Templates whose names end in td are expected to print the new desk name from the
            // frxDBzzczjl sample row. All others are expected to print the second order line's
            // product name.
            const QString content = name.endsWith(QLatin1String("td")) ? QStringLiteral("包间二号")
                                                                       : QStringLiteral("米饭");
            EXPECT_TRUE(text.contains(content)) << text.toStdString();
        }
    }
}

TEST(ShippedTemplatesTest, pre_bill_shows_the_amount_due_of_zdss)
{
    TemplateStore store(shippedFolder());
    // load takes a file name and resolves it inside the store's report/ folder.
    const std::optional<ReportTemplate> report = store.load(QStringLiteral("zd58.fr3"));
    ASSERT_TRUE(report.has_value());
    const QString text = ReportRender::toText(ReportEngine::prepare(*report, sampleData()));
    EXPECT_TRUE(text.contains(QStringLiteral("83.50"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("84.00"))); // the lines' sum
}

// What a cook reads: a held dish says so, a return reads as one, and on 58 mm paper a long name
// wraps on whole characters with its quantity beside the first piece.
TEST(ShippedTemplatesTest, kitchen_tickets_show_hold_and_return_and_wrap_names_whole)
{
    const QStringList fields = {QStringLiteral("DeskName"), QStringLiteral("ProductName"),
                                QStringLiteral("Number"),   QStringLiteral("Unit"),
                                QStringLiteral("Flag"),     QStringLiteral("ServiceMark")};
    struct Case
    {
        QVariantList line;
        QString title; // of the ticket per line; the one per printer may mix, so its lines say it
        QString mark;
    };
    // Flag and ServiceMark decide the output. A held ServiceMark, or a return Flag with a negative
    // Number, each yields exactly one bracketed mark line. A plain order yields none.
    const Case cases[] = {
        {{QStringLiteral("一号桌"), QStringLiteral("宫保鸡丁"), 1.0, QStringLiteral("份"),
          QStringLiteral("点菜"), QStringLiteral("等叫")},
         QStringLiteral("厨打单"),
         QStringLiteral("【等叫】")},
        {{QStringLiteral("一号桌"), QStringLiteral("宫保鸡丁"), -1.0, QStringLiteral("份"),
          QStringLiteral("退菜"), QStringLiteral("正常")},
         QStringLiteral("退菜单"),
         QStringLiteral("【退菜】")},
        {{QStringLiteral("一号桌"), QStringLiteral("宫保鸡丁"), 1.0, QStringLiteral("份"),
          QStringLiteral("点菜"), QStringLiteral("正常")},
         QStringLiteral("厨打单"),
         QString()},
    };
    TemplateStore store(shippedFolder());
    for (const QString &name : {QStringLiteral("cf58.fr3"), QStringLiteral("cfyzyd58.fr3")}) {
        const std::optional<ReportTemplate> report = store.load(name);
        ASSERT_TRUE(report.has_value()) << name.toStdString();
        // Of the two files, only cf58.fr3 starts with cf5. It titles each ticket by its line,
        // while cfyzyd58.fr3 always prints one fixed title.
        const bool perLine = name.startsWith(QStringLiteral("cf5"));
        for (const Case &c : cases) {
            ReportData data;
            data.bind(QStringLiteral("frxDBmx"),
                      ReportDataSet(fields, {QVector<QVariant>(c.line.begin(), c.line.end())}));
            const QStringList lines
                = ReportRender::toText(ReportEngine::prepare(*report, data)).split('\n');
            SCOPED_TRACE(lines.join('\n').toStdString());
            // The title is expected on the second rendered line, after the first line that
            // precedes it.
            EXPECT_EQ(lines.at(1).trimmed(), perLine ? c.title : QStringLiteral("厨打单(整桌)"));
            // Mark lines are found by the opening bracket character that every expected mark
            // begins with.
            const QStringList marks = lines.filter(QStringLiteral("【"));
            EXPECT_EQ(marks, c.mark.isEmpty() ? QStringList() : QStringList {c.mark});
        }
    }

    // A long name at double size on 58 mm (16 columns): the quantity, whatever its width, stands
    // whole and apart on the first line; the name wraps on whole characters beside it.
    const std::optional<ReportTemplate> cf58 = store.load(QStringLiteral("cf58.fr3"));
    const QString name = QStringLiteral("特级秘制红烧狮子头配时令蔬菜");
    // Quantities of differing widths, including a negative, a decimal and a two-character unit,
    // check that the quantity is never split whatever its length.
    const std::pair<const char *, const char *> quantities[]
        = {{"1", "份"}, {"-0.5", "份"}, {"12.5", "份"}, {"1.5", "公斤"}};
    for (const auto &q : quantities) {
        const QString quantity = QString::fromUtf8(q.first) + QString::fromUtf8(q.second);
        ReportData data;
        data.bind(QStringLiteral("frxDBmx"),
                  ReportDataSet(fields,
                                {{QStringLiteral("一号桌"), name, QString::fromUtf8(q.first),
                                  QString::fromUtf8(q.second), QStringLiteral("点菜"),
                                  QStringLiteral("正常")}}));
        const PreparedReport prepared = ReportEngine::prepare(*cf58, data);
        SCOPED_TRACE(ReportRender::toText(prepared).toStdString());
        QStringList dish;
        for (const PreparedLine &line : prepared.pages.at(0).lines) {
            // Double-size lines not ending in the ticket-title character are taken to be the dish
            // lines.
            if (line.size == TextSize::Double && !line.text.endsWith(QStringLiteral("单")))
                dish << line.text;
        }
        ASSERT_GE(dish.size(), 2);
        EXPECT_TRUE(dish.at(0).endsWith(QLatin1Char(' ') + quantity)) << quantity.toStdString();
        // For 1 and its one-character unit the quantity is 2 characters, so chopping leaves the
        // first name piece plus a separating blank, which trimmed() drops before joining.
        dish[0].chop(quantity.size());
        QString joined;
        for (const QString &piece : dish) {
            // Each piece is counted at double width, so it may use at most half of
            // prepared.columns in display columns.
            EXPECT_LE(ColumnText::width(piece) * 2, prepared.columns);
            joined += piece.trimmed();
        }
        EXPECT_EQ(joined, name);
    }
}

TEST(TemplateStoreTest, file_names_are_taken_from_any_path_and_checked)
{
    // Only the last segment after either separator is kept, after blanks are trimmed. It must end
    // in .fr3 in any letter case. Any .., a bare .fr3, an empty last segment or another extension
    // yields an empty string. So report/../../x.fr3 gives x.fr3, while /etc/passwd fails on its
    // extension.
    const std::pair<const char *, const char *> cases[] = {
        {"C:\\Tillora\\report\\cf58.fr3", "cf58.fr3"},
        {"/opt/till/report/cf58.fr3", "cf58.fr3"},
        {"cf.FR3", "cf.FR3"},
        {"  zd80.fr3 ", "zd80.fr3"},
        {"/etc/passwd", ""},
        {"report/../../x.fr3", "x.fr3"},
        {"..fr3", ""},
        {"a..b.fr3", ""},
        {".fr3", ""},
        {"", ""},
        {"cf58.fr3/", ""},
        {"cf58.xml", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TemplateStore::fileNameOf(QString::fromUtf8(c.first)),
                  QString::fromUtf8(c.second))
            << c.first;
}

TEST(TemplateStoreTest, loads_from_report_only_falls_back_to_no_width_and_reloads_changes)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("report"));
    // ASSERT_TRUE inside a lambda returns only from the lambda. A failed open records a failure,
    // and the test then goes on.
    auto write = [&](const QString &name, const QByteArray &xml) {
        QFile f(dir.filePath(QStringLiteral("report/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml);
    };
    // cf.fr3 has no width suffix and serves as the fallback. bad.fr3 holds an element the parser
    // refuses.
    write(QStringLiteral("cf.fr3"), "<report name=\"default\"/>");
    write(QStringLiteral("bad.fr3"), "<report><nonsense/></report>");
    TemplateStore store(dir.path());
    QString error;

    // No cf58.fr3 exists yet, so the width suffix is dropped and cf.fr3 is loaded. The folder in
    // the path is ignored.
    EXPECT_EQ(store.load(QStringLiteral("/anywhere/report/cf58.fr3"))->name,
              QStringLiteral("default"));
    // zd58.fr3 has neither its own file nor a zd.fr3 fallback, so loading fails and the error must
    // name the file.
    EXPECT_FALSE(store.load(QStringLiteral("zd58.fr3"), &error).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("zd58.fr3")));
    EXPECT_FALSE(store.load(QStringLiteral("bad.fr3"), &error).has_value());
    // Only the file name counts: whatever folder a task names, the template comes from report/.
    EXPECT_EQ(store.load(QStringLiteral("../../etc/cf.fr3"))->name, QStringLiteral("default"));
    EXPECT_FALSE(store.load(QStringLiteral("/etc/passwd"), &error).has_value());

    // cf58.fr3 now exists and is chosen over cf.fr3. Rewriting it between loads must show in the
    // second result, so the store does not keep serving the first content.
    write(QStringLiteral("cf58.fr3"), "<report name=\"first\"/>");
    EXPECT_EQ(store.load(QStringLiteral("cf58.fr3"))->name, QStringLiteral("first"));
    write(QStringLiteral("cf58.fr3"), "<report name=\"second, longer\"/>");
    EXPECT_EQ(store.load(QStringLiteral("cf58.fr3"))->name, QStringLiteral("second, longer"));
}

} // namespace
