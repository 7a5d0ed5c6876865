#pragma once

#include <QString>

class QMenu;
class QTableView;

/*
 * Small routines that many forms call: the scrambler of the store account in sn.ini, the
 * padders of fixed-width slips and device files, the popup helper and the export of a grid to a
 * workbook. Byte widths are GBK bytes.
 */

/**
 * Scrambles the text for sn.ini: "00" followed by two upper-case hex digits per GBK byte of the
 * text, chained through the key. Empty for a blank text. An empty key means the fallback key,
 * as in UnscrambleText.
 */
QString ScrambleText(const QString &text, const QString &key);
/**
 * Reverses ScrambleText. Never fails: an invalid digit pair counts as 0 and an odd trailing
 * digit is ignored. An empty key means the fallback key of the till's settings.
 */
QString UnscrambleText(const QString &text, const QString &key);

/**
 * The text cut or padded with blanks on the right to exactly n GBK bytes (a Chinese character
 * takes two); a cut never splits a character. A text that fits is trimmed first.
 */
QString PadToByteWidth(const QString &text, int n);
/** The trimmed text right-aligned in n characters with leading blanks, or its first n. */
QString PadToCharWidth(const QString &text, int n);

/** Pops the menu up at the mouse position. */
void PopupAtCursor(QMenu *menu);

/**
 * Saves the grid's rows as a workbook: sheet "数据库数据", row 1 the titles of the visible
 * columns in bold, then one row per record with the trimmed text of each visible column.
 * A column whose title holds "号" is written as text, so numbers keep their leading zeros.
 * An empty grid shows "数据为空不能进行保存" and returns false; an empty file name returns false
 * without a word; a workbook that cannot be written shows why and returns false.
 */
bool ExportGridToExcel(QTableView *grid, const QString &fileName);
