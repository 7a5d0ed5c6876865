#pragma once

class QCoreApplication;

/**
 * Loads Qt's own Chinese texts (qtbase_zh_CN from Qt's translations folder) into the
 * application, so the standard buttons of system message boxes and dialogs read "确定" and
 * "取消", and makes Chinese the default locale (month and day names of the date boxes'
 * calendars). Once per application; false when the translations are not installed.
 */
bool LoadQtTranslations(QCoreApplication *app);
