#pragma once

#include <QString>

/** The main window's touch style: large targets, CJK fonts, state colours of the desks. */
QString MainWindowStyleSheet();
