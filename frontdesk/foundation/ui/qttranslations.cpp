#include "qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

bool LoadQtTranslations(QCoreApplication *app)
{
    // Month and day names (the date boxes' calendars) too.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    static QPointer<QTranslator> loaded;
    if (loaded)
        return true;
    auto *translator = new QTranslator(app);
    // The till speaks Chinese whatever the machine's locale says.
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    loaded = translator;
    return true;
}
