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
    return QDir::cleanPath(QStringLiteral(TILL_FIXTURES_DIR "/../.."));
}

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
    data.setVariable(QStringLiteral("zdss"), QStringLiteral("83.50"));
    return data;
}

TEST(ShippedTemplatesTest, every_template_parses_fits_its_paper_and_prints_header_and_content)
{
    const QStringList names
        = {QStringLiteral("cf"),    QStringLiteral("cfyzyd"), QStringLiteral("cc"),
           QStringLiteral("jq"),    QStringLiteral("dc"),     QStringLiteral("zd"),
           QStringLiteral("fkd"),   QStringLiteral("fcfkd"),  QStringLiteral("kcjzd"),
           QStringLiteral("dpztd"), QStringLiteral("htbtd")};
    const ReportData data = sampleData();
    for (const QString &name : names) {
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
                    EXPECT_LE(ColumnText::width(line.text) * widthFactor(line.size),
                              prepared.columns)
                        << line.text.toStdString();
                }
            }
            const QString text = ReportRender::toText(prepared);
            EXPECT_TRUE(text.contains(QStringLiteral("川味小馆")));
            const QString content = name.endsWith(QLatin1String("td")) ? QStringLiteral("包间二号")
                                                                       : QStringLiteral("米饭");
            EXPECT_TRUE(text.contains(content)) << text.toStdString();
        }
    }
}

TEST(ShippedTemplatesTest, pre_bill_shows_the_amount_due_of_zdss)
{
    TemplateStore store(shippedFolder());
    const std::optional<ReportTemplate> report = store.load(QStringLiteral("zd58.fr3"));
    ASSERT_TRUE(report.has_value());
    const QString text = ReportRender::toText(ReportEngine::prepare(*report, sampleData()));
    EXPECT_TRUE(text.contains(QStringLiteral("83.50"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("84.00"))); // the lines' sum
}

TEST(TemplateStoreTest, file_names_are_taken_from_any_path_and_checked)
{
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
    auto write = [&](const QString &name, const QByteArray &xml) {
        QFile f(dir.filePath(QStringLiteral("report/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml);
    };
    write(QStringLiteral("cf.fr3"), "<report name=\"default\"/>");
    write(QStringLiteral("bad.fr3"), "<report><nonsense/></report>");
    TemplateStore store(dir.path());
    QString error;

    EXPECT_EQ(store.load(QStringLiteral("/anywhere/report/cf58.fr3"))->name,
              QStringLiteral("default"));
    EXPECT_FALSE(store.load(QStringLiteral("zd58.fr3"), &error).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("zd58.fr3")));
    EXPECT_FALSE(store.load(QStringLiteral("bad.fr3"), &error).has_value());
    // Only the file name counts: whatever folder a task names, the template comes from report/.
    EXPECT_EQ(store.load(QStringLiteral("../../etc/cf.fr3"))->name, QStringLiteral("default"));
    EXPECT_FALSE(store.load(QStringLiteral("/etc/passwd"), &error).has_value());

    write(QStringLiteral("cf58.fr3"), "<report name=\"first\"/>");
    EXPECT_EQ(store.load(QStringLiteral("cf58.fr3"))->name, QStringLiteral("first"));
    write(QStringLiteral("cf58.fr3"), "<report name=\"second, longer\"/>");
    EXPECT_EQ(store.load(QStringLiteral("cf58.fr3"))->name, QStringLiteral("second, longer"));
}

} // namespace
