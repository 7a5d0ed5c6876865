#include "tillscreens.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QWidget>

const QList<QSize> &tillScreenSizes()
{
    static const QList<QSize> sizes {{1024, 768}, {1280, 800}};
    return sizes;
}

QByteArray tillScreensPlatform(const QByteArray &platform)
{
    if (!platform.isEmpty() && platform != "offscreen")
        return QByteArray();
    // The screens side by side, each at the ordinary 96 dpi of a till's panel.
    QJsonArray screens;
    int x = 0;
    for (const QSize &size : tillScreenSizes()) {
        screens.append(
            QJsonObject {{"name", QStringLiteral("till%1x%2").arg(size.width()).arg(size.height())},
                         {"x", x},
                         {"y", 0},
                         {"width", size.width()},
                         {"height", size.height()},
                         {"logicalDpi", 96},
                         {"logicalBaseDpi", 96},
                         {"dpr", 1}});
        x += size.width();
    }
    // One file for every test process (ctest starts one a test), written whole or not at all.
    const QByteArray json = QJsonDocument(QJsonObject {{"screens", screens}}).toJson();
    const QString path = QDir::temp().filePath(QStringLiteral("till-test-screens.json"));
    QFile existing(path);
    if (!existing.open(QIODevice::ReadOnly) || existing.readAll() != json) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
            return QByteArray();
    }
    return "offscreen:configfile=" + QFile::encodeName(path);
}

QList<QScreen *> tillScreens()
{
    QList<QScreen *> found;
    for (const QSize &size : tillScreenSizes()) {
        for (QScreen *screen : QGuiApplication::screens()) {
            if (screen->geometry().size() == size) {
                found << screen;
                break;
            }
        }
    }
    return found;
}

void placeOnScreen(QWidget *window, QScreen *screen)
{
    window->setScreen(screen);
    window->move(screen->availableGeometry().topLeft());
    window->show();
    // Twice: a first pass may show or hide parts that change the layout once more.
    for (int pass = 0; pass < 2; ++pass)
        QApplication::processEvents();
}

bool fitsScreen(const QWidget *window, const QScreen *screen)
{
    return screen->availableGeometry().contains(window->frameGeometry());
}

bool reachableOnScreen(const QWidget *widget)
{
    if (!widget->isVisible() || widget->width() <= 0 || widget->height() <= 0)
        return false;
    const QWidget *window = widget->window();
    const QScreen *screen = window->screen();
    const QRect onScreen(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return screen && screen->availableGeometry().contains(onScreen)
        && window->geometry().contains(onScreen);
}
