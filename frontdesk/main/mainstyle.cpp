/*
 * Builds the single Qt style sheet for the main window Tfrmmain, with large touch targets, CJK
 * fonts and colour states. Its rules reach widgets through their object names (#pnlTop, #lstvdesk,
 * #pnlTill and so on), so renaming a widget silently drops its styling. Filter and class buttons
 * also change look through the dynamic properties active and marked. Qt applies property selectors
 * when a widget is polished, so a widget whose property changes must be re-polished before its
 * colour changes.
 */
#include "mainstyle.h"

// The font rule covers Tfrmmain and every QWidget inside it, and later rules override it by
// specificity. #SpeedButtonClose turns grey because an id selector outranks the plain #pnlOperat
// QPushButton rule. In the desk list the scroll bar is 48px wide, its step arrows are collapsed to
// zero height, and its page areas are cleared so that only the handle and the track show. Disabled
// and pressed rules give greyed and darker states.
QString MainWindowStyleSheet()
{
    // Orange rgb(235,84,5) marks the active filter and the picked class.
    return QStringLiteral(R"(
Tfrmmain, Tfrmmain QWidget {
    font-family: "Noto Sans CJK SC", "Noto Sans CJK", sans-serif;
    font-size: 16px;
}
#pnlTop { background: #3a3f44; }
#lblTitle { color: white; font-size: 22px; font-weight: bold; padding: 0 10px; }
#pnlOperat QPushButton {
    min-height: 56px; min-width: 64px; font-size: 16px; font-weight: bold;
    color: white; background: #eb5405; border: none; border-radius: 6px; padding: 0 6px;
}
#pnlOperat QPushButton:disabled { color: #9a9a9a; background: #5a5f64; }
#pnlOperat QPushButton:pressed { background: #b84004; }
#pnlOperat #SpeedButtonClose { background: #6c757d; }
QListWidget#lstvdesk {
    background: #fafafa; border: 1px solid #d0d0d0; font-size: 17px;
}
QListWidget#lstvdesk::item { border-radius: 8px; padding: 4px; color: #202020; }
QListWidget#lstvdesk::item:selected { background: #ffd9bf; color: #202020; }
QListWidget#lstvdesk QScrollBar:vertical { width: 48px; background: #e7e7e7; margin: 0; }
QListWidget#lstvdesk QScrollBar::handle:vertical {
    min-height: 64px; margin: 4px; background: #a8a8a8; border-radius: 6px;
}
QListWidget#lstvdesk QScrollBar::add-line:vertical,
QListWidget#lstvdesk QScrollBar::sub-line:vertical { height: 0; }
QListWidget#lstvdesk QScrollBar::add-page:vertical,
QListWidget#lstvdesk QScrollBar::sub-page:vertical { background: none; }
#pnlFilter QPushButton, #pnlClasses QPushButton {
    min-height: 48px; min-width: 72px; font-size: 17px;
    background: #e7e7e7; border: 1px solid #c8c8c8; border-radius: 6px; color: black;
}
#pnlFilter QPushButton[active="true"] { color: #eb5405; font-weight: bold; border-color: #eb5405; }
#pnlClasses QPushButton#DBlab[marked="true"] { background: #eb5405; color: white; }
#pnlClasses QPushButton:disabled { color: #b8b8b8; }
#pnlClasses QPushButton#DBlab:disabled { background: #f0f0f0; border: none; }
QLineEdit#edtSearch { min-height: 44px; font-size: 20px; padding: 0 8px; }
#pnlRight { background: #f3f3f3; }
#pnlRight QLabel { font-size: 17px; }
#lblDeskName { font-size: 22px; font-weight: bold; }
#lblDeskStatus { font-size: 20px; font-weight: bold; color: #eb5405; }
QTreeWidget#lstb { font-size: 16px; background: white; }
#lblNumbers, #lblMoneys, #lblPaidIns { font-weight: bold; }
#pnlBeforeBill, #txtjs {
    background: white; border: 1px solid #d0d0d0; border-radius: 4px; padding: 4px;
}
#pnlTill QPushButton {
    min-height: 60px; font-size: 18px; font-weight: bold; color: white;
    background: #2f7d6d; border: none; border-radius: 6px;
}
#pnlTill QPushButton:pressed { background: #215a4e; }
QStatusBar QLabel { padding: 0 8px; }
QStatusBar QPushButton { border: none; color: #0050a0; text-decoration: underline; }
)");
}
