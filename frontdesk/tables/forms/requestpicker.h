#pragma once

#include <platform/money/money.h>

#include <QString>
#include <QVector>
#include <QWidget>

class Query;
class QLabel;
class QLineEdit;
class QPushButton;
class TileGrid;

/**
 * What the flavour and the whole-order remark dialogs share: the text being built from
 * requests (kw) picked on tiles or typed, each followed by one blank
 * (LineFlavours::appendRequest), with paging, "清除" and the confirm button. A tile picks on a
 * touch when the till's order mode (GintGzzOrderMode) is 0 and on a double touch when it is 1;
 * the pick runs through the hidden button "选择" (bxz). Widgets carry the dialog's given names.
 */
class RequestPicker : public QWidget
{
    Q_OBJECT
public:
    struct Names
    {
        const char *text; // labkw, labzdbz
        const char *grid; // grdkw, grdzdbz
        const char *typed; // edlskw, edlsBz
        const char *add; // blskw, blsBz
        QString addCaption; // "添加临时口味", "添加临时备注"
        QString okCaption; // "确定", "确认"
    };

    explicit RequestPicker(const Names &names, QWidget *parent = nullptr);

    /** The tiles of the query's kw rows: Names over SerialNumber. */
    void setRequests(Query &kw);
    QString requestAt(int index) const;
    Money surchargeAt(int index) const;

    QLabel *text = nullptr;
    TileGrid *grid = nullptr;
    QLineEdit *typed = nullptr;
    QPushButton *add = nullptr;
    QPushButton *suiButton17 = nullptr; // "上翻页"
    QPushButton *suiButton18 = nullptr; // "下翻页"
    QPushButton *suiButton20 = nullptr; // "清除"
    QPushButton *suiButton13 = nullptr; // confirm
    QPushButton *bxz = nullptr; // "选择", hidden

signals:
    /** A tile was picked (its index). */
    void picked(int index);
    /** "清除" emptied the text. */
    void cleared();

private:
    void addTyped();

    struct Request
    {
        QString name;
        Money surcharge;
    };
    QVector<Request> m_requests;
};
