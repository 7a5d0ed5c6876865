#include "tillscreens.h"

#include <QAbstractButton>
#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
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

namespace {

QString controlName(const QWidget *control, const QString &caption)
{
    QString name = control->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(control->metaObject()->className());
    return caption.isEmpty() ? name : name + QLatin1Char(' ') + caption;
}

void checkHeight(QStringList &faults, const QString &what, int height)
{
    if (height < fingerHeight)
        faults << QStringLiteral("%1: %2 px").arg(what).arg(height);
}

} // namespace

QStringList tooSmallForFinger(const QWidget *window)
{
    QStringList faults;
    for (const QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (!b->isVisible() || qobject_cast<const QTabBar *>(b->parentWidget()))
            continue; // a tab bar's scroll arrows are the tab bar's
        const QString what = controlName(b, b->text());
        checkHeight(faults, what, b->height());
        int mark = -1;
        if (qobject_cast<const QRadioButton *>(b))
            mark = b->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, b);
        else if (qobject_cast<const QCheckBox *>(b))
            mark = b->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, b);
        if (mark >= 0 && mark < fingerMark)
            faults << QStringLiteral("%1 mark: %2 px").arg(what).arg(mark);
    }
    for (const QTabBar *bar : window->findChildren<QTabBar *>()) {
        if (!bar->isVisible())
            continue;
        for (int i = 0; i < bar->count(); ++i)
            checkHeight(faults, controlName(bar, bar->tabText(i)), bar->tabRect(i).height());
    }
    for (const QComboBox *combo : window->findChildren<QComboBox *>()) {
        if (!combo->isVisible())
            continue;
        checkHeight(faults, controlName(combo, QString()), combo->height());
        // Narrower, the box shows its arrow and hardly its choice.
        if (combo->width() < 2 * fingerHeight)
            faults << QStringLiteral("%1 width: %2 px")
                          .arg(controlName(combo, QString()))
                          .arg(combo->width());
        for (int i = 0; i < combo->count(); ++i)
            checkHeight(faults, controlName(combo, combo->itemText(i)),
                        combo->view()->sizeHintForRow(i));
    }
    for (QMenu *menu : window->findChildren<QMenu *>()) {
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator() && action->isVisible())
                checkHeight(faults, controlName(menu, action->text()),
                            menu->actionGeometry(action).height());
        }
    }
    return faults;
}
