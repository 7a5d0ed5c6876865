// The terminals' line format: reading lines off a connection, cutting fields, masking the
// login's password and reading numbers.
#include <frontdesk/terminal/terminalrequest.h>

#include <platform/text/gbk.h>

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

// One row of the reader table: the bytes to feed, whether finish() follows them as if the
// connection ended, and the state and lines the reader must end with.
struct ReaderCase
{
    const char *name;
    QByteArray bytes;
    bool closed; // the connection ended after the bytes
    TerminalLineReader::State state;
    QStringList lines;
};

TEST(TerminalLineReaderTest, lines_end_at_an_empty_line_or_the_end_of_the_connection)
{
    // One byte over the limit, so the reader must report TooLarge whether or not the line's CR LF
    // ever arrives.
    const QByteArray longLine(TerminalLimits::maxLineBytes + 1, 'x');
    QByteArray manyLines;
    // The loop runs maxLines + 1 times, one line too many; the expected lines hold only the
    // maxLines copies read before the limit was reached.
    for (int i = 0; i <= TerminalLimits::maxLines; ++i)
        manyLines += "KT   001\r\n";
    // In "still reading" the connection stays open, so the unended B waits and only A counts. In
    // "not GBK" each byte that does not decode comes out as '?'. An empty line ends the request,
    // but a line of blanks does not.
    const ReaderCase cases[] = {
        {"closed without empty line",
         "KT   001\r\n0012 2\r\n",
         true,
         TerminalLineReader::State::Complete,
         {"KT   001", "0012 2"}},
        {"empty line",
         "KT   001\r\n0012 2\r\n\r\nmore\r\n",
         false,
         TerminalLineReader::State::Complete,
         {"KT   001", "0012 2"}},
        {"blank line kept",
         "A\r\n   \r\nB\r\n",
         true,
         TerminalLineReader::State::Complete,
         {"A", "   ", "B"}},
        {"empty second line ends",
         "A\r\n\r\nB\r\n",
         true,
         TerminalLineReader::State::Complete,
         {"A"}},
        {"last line without CR LF",
         "A\r\nB",
         true,
         TerminalLineReader::State::Complete,
         {"A", "B"}},
        {"still reading", "A\r\nB", false, TerminalLineReader::State::Reading, {"A"}},
        {"GBK",
         toGbk(QStringLiteral("DC   001\r\n宫保鸡丁\r\n")),
         true,
         TerminalLineReader::State::Complete,
         {"DC   001", QStringLiteral("宫保鸡丁")}},
        {"not GBK",
         QByteArray("A\xff\xff\r\n"),
         true,
         TerminalLineReader::State::Complete,
         {"A??"}},
        {"line too long", longLine + "\r\n", true, TerminalLineReader::State::TooLarge, {}},
        {"unended line too long", longLine + "x", false, TerminalLineReader::State::TooLarge, {}},
        {"too many lines", manyLines, true, TerminalLineReader::State::TooLarge,
         QStringList(TerminalLimits::maxLines, "KT   001")},
    };
    for (const ReaderCase &c : cases) {
        // Byte by byte and all at once must read the same.
        for (bool split : {false, true}) {
            TerminalLineReader reader;
            // Every case feeds at least one byte, so this start value is always overwritten by
            // feed().
            TerminalLineReader::State state = TerminalLineReader::State::Reading;
            if (split) {
                for (char b : c.bytes)
                    state = reader.feed(QByteArray(1, b));
            } else {
                state = reader.feed(c.bytes);
            }
            // finish() is called only for closed connections, so an open one with a partial line
            // keeps reporting Reading.
            if (c.closed)
                state = reader.finish();
            // The enums are compared as ints so that gtest can print them when they differ.
            EXPECT_EQ(int(state), int(c.state)) << c.name << split;
            // A TooLarge case with no expected lines leaves unchecked whatever the reader kept.
            if (c.state != TerminalLineReader::State::TooLarge || !c.lines.isEmpty()) {
                EXPECT_EQ(reader.lines(), c.lines) << c.name << split;
            }
        }
    }
}

TEST(TerminalRequestTest, fields_are_cut_by_character_position)
{
    const TerminalRequest request({QStringLiteral("KT   001"), QStringLiteral("宫保12  x")});
    EXPECT_EQ(request.command(), "KT");
    EXPECT_EQ(request.terminalNo(), "001");
    EXPECT_EQ(request.field(2, 1, 2), QStringLiteral("宫保"));
    EXPECT_EQ(request.field(2, 3, 4), "12  ");
    // A length running past the end of the line is cut short: the field starts at 'x' and yields
    // just "x".
    EXPECT_EQ(request.field(2, 7, 5), "x");
    // A start past the line's end, or a line the request lacks, gives an empty field rather than a
    // failure.
    EXPECT_EQ(request.field(2, 9, 5), "");
    EXPECT_EQ(request.field(3, 1, 4), "");
    // Character 5 is the first blank after "12", so the rest of the line is "  x".
    EXPECT_EQ(request.fieldToEnd(2, 5), "  x");
    // The command comes back as sent, lower case and all.
    EXPECT_EQ(TerminalRequest({QStringLiteral("kt")}).command(), "kt");
    EXPECT_EQ(TerminalRequest().command(), "");
}

TEST(TerminalRequestTest, a_login_password_is_never_stored)
{
    const TerminalRequest login(
        {QStringLiteral("DL   001"), QStringLiteral("           0005 secret12 ")});
    EXPECT_EQ(login.storedText(), QStringLiteral("|DL   001|0005 ********"));
    const TerminalRequest shortPassword(
        {QStringLiteral("DL   001"), QStringLiteral("           0005 1")});
    // The mask is eight asterisks whatever the password's length, so the stored text does not
    // reveal the password's length either.
    EXPECT_EQ(shortPassword.storedText(), QStringLiteral("|DL   001|0005 ********"));
    EXPECT_FALSE(login.storedText().contains("secret"));
    // The digest tells two passwords apart without holding either.
    const TerminalRequest other(
        {QStringLiteral("DL   001"), QStringLiteral("           0005 secret13 ")});
    // Passwords one digit apart must give different digests.
    EXPECT_NE(login.digest(), other.digest());
    EXPECT_FALSE(login.digest().contains("secret"));
    // Another command keeps its line 2 whole.
    const TerminalRequest order(
        {QStringLiteral("DC   001"), QStringLiteral("0003            123456789")});
    EXPECT_EQ(order.storedText(), QStringLiteral("|DC   001|0003            123456789"));
}

// Whoever reads t1 (or the SQL trace) knows the masked login and can try every password of six
// digits in a fraction of a second against a plain hash of the lines.
TEST(TerminalRequestTest, trying_passwords_against_a_login_digest_finds_none)
{
    const auto login = [](const QString &password) {
        return TerminalRequest(
            {QStringLiteral("DL   001"), QStringLiteral("           0005 ") + password});
    };
    const QString digest = login(QStringLiteral("123456")).digest();
    EXPECT_EQ(digest, login(QStringLiteral("123456")).digest());
    // Tries 100 passwords, the true one among them. For each it builds two plain SHA-256 hashes of
    // the trimmed lines, one ended by newlines and one joined by '|'. The login's digest must
    // equal neither, so it cannot be rebuilt from the stored text alone.
    for (int n = 123400; n < 123500; ++n) {
        const TerminalRequest tried = login(QString::number(n));
        QCryptographicHash lines(QCryptographicHash::Sha256);
        QString joined;
        for (const QString &l : tried.lines()) {
            lines.addData(l.trimmed().toUtf8());
            lines.addData(QByteArrayView("\n", 1));
            joined += QLatin1Char('|') + l.trimmed();
        }
        const QStringList guesses {
            QString::fromLatin1(lines.result().toHex()),
            QString::fromLatin1(
                QCryptographicHash::hash(joined.toUtf8(), QCryptographicHash::Sha256).toHex())};
        EXPECT_FALSE(guesses.contains(digest)) << n;
    }
}

// The leading '|' starts the first line. A trailing '|' adds no empty line, but an empty field
// between two '|' is kept as an empty line, and empty text gives no lines at all.
TEST(TerminalRequestTest, stored_text_splits_back_into_lines)
{
    EXPECT_EQ(TerminalRequest::fromStoredText("|KT   001|0002 2|").lines(),
              (QStringList {"KT   001", "0002 2"}));
    EXPECT_EQ(TerminalRequest::fromStoredText("|KT   001||x").lines(),
              (QStringList {"KT   001", "", "x"}));
    EXPECT_TRUE(TerminalRequest::fromStoredText("").lines().isEmpty());
}

// Surrounding blanks and a leading minus are accepted. Exponents, commas, a lone point, a trailing
// minus and words such as "nan" are refused.
TEST(TerminalRequestTest, numbers_are_digits_with_at_most_one_point)
{
    const std::pair<const char *, std::optional<double>> cases[] = {{"2", 2.0},
                                                                    {" 1.5 ", 1.5},
                                                                    {"-1", -1.0},
                                                                    {"0", 0.0},
                                                                    {"", std::nullopt},
                                                                    {"1.2.3", std::nullopt},
                                                                    {"1e3", std::nullopt},
                                                                    {"x", std::nullopt},
                                                                    {"1-", std::nullopt},
                                                                    {".", std::nullopt},
                                                                    {"nan", std::nullopt},
                                                                    {"1,5", std::nullopt}};
    for (const auto &[text, expected] : cases) {
        // Seeded with -99 so that a successful parse that never wrote the number would show.
        double number = -99;
        EXPECT_EQ(ParseTerminalNumber(QString::fromUtf8(text), &number), expected.has_value())
            << text;
        if (expected) {
            EXPECT_EQ(number, *expected) << text;
        }
    }
    int count = 0;
    // Counts take leading blanks but refuse fractions, negatives and a five-digit "12345".
    EXPECT_TRUE(ParseTerminalCount(" 12", &count));
    EXPECT_EQ(count, 12);
    EXPECT_FALSE(ParseTerminalCount("1.5", &count));
    EXPECT_FALSE(ParseTerminalCount("-1", &count));
    EXPECT_FALSE(ParseTerminalCount("12345", &count));
}

TEST(TerminalRequestTest, replies_go_out_as_gbk_lines)
{
    // Each line is encoded as GBK and ended by CR LF, the last line included.
    EXPECT_EQ(TerminalReplyBytes({QStringLiteral("KT   001"), QStringLiteral("开台成功")}),
              QByteArray("KT   001\r\n") + toGbk(QStringLiteral("开台成功")) + "\r\n");
}

} // namespace
