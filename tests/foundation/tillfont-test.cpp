// The program's face: a window without a style of its own draws in the dining room's face, so
// one face of the Chinese font file serves every window.
#include <frontdesk/foundation/ui/tillfont.h>

#include <tests/support/testdatabase.h>

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>

#include <string>

namespace {

TEST(TillFontTest, a_plain_window_draws_regular_and_bold_in_the_dining_room_face)
{
    ensureTestApplication();
    const QFont before = QGuiApplication::font();
    UseTillFont();
    QLabel plain(QStringLiteral("登录 Login"));
    QLabel bold(QStringLiteral("结账 OK"));
    QFont boldFont = bold.font();
    boldFont.setBold(true);
    bold.setFont(boldFont);
    const std::string plainFace = QFontInfo(plain.font()).family().toStdString();
    const std::string boldFace = QFontInfo(bold.font()).family().toStdString();
    QGuiApplication::setFont(before);
    EXPECT_EQ(plainFace, "Noto Sans CJK SC");
    EXPECT_EQ(boldFace, "Noto Sans CJK SC");
}

} // namespace
