#pragma once

#include <QFont>
#include <QSize>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <QWidget>

class QGridLayout;
class QPushButton;

/**
 * A page of large touch buttons (dish classes, dishes, set meals): columns x rows tiles over a
 * list of choices, paged by whole pages. A touch makes the tile's choice current and reports
 * it; which choice is current survives paging.
 */
class TileGrid : public QWidget
{
    Q_OBJECT
public:
    struct Tile
    {
        QString text; // may hold several lines
        QVariant key;
    };

    TileGrid(int columns, int rows, QSize tileSize, QWidget *parent = nullptr);

    void setTiles(const QVector<Tile> &tiles);
    int count() const { return m_tiles.size(); }
    int pageSize() const { return m_columns * m_rows; }
    /** Index of the first tile on the page shown. */
    int top() const { return m_top; }
    /** Index of the current choice, -1 when there is none. */
    int current() const { return m_current; }
    QVariant currentKey() const;
    QString textAt(int index) const;
    bool setCurrent(int index);

    /** The button in a page position (0 .. pageSize()-1); hidden when the page ends before. */
    QPushButton *button(int position) const { return m_buttons.value(position); }
    /** Touches the tile with this index, paging to it first; false when there is none. */
    bool touch(int index);
    /** The second touch of a double touch on the tile with this index (after touch()). */
    bool doubleTouch(int index);

    /** Next page; from the last page back to the first. */
    void pageDown();
    /** Previous page; from the first page on to the last. */
    void pageUp();

    /** Room a tile's caption keeps from each side edge, in pixels. */
    static constexpr int textMargin = 3;
    /** Below this a caption is no longer read at a glance: it wraps or is shortened instead. */
    static constexpr int minimumTextPixelSize = 12;
    /** A caption as a tile shows it, and the pixel size it shows in. */
    struct Caption
    {
        QString text;
        int pixelSize = 0;
    };
    /**
     * The caption in the largest pixel size, from the base font's down to
     * minimumTextPixelSize, at which every line fits the room; when none does, its first line
     * (the name) goes over two lines, and what still does not fit is shortened at its end.
     */
    static Caption fitCaption(const QFont &base, const QString &text, const QSize &room);

signals:
    void touched(int index);
    void doubleTouched(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPage();
    void showCurrent();
    void fitText(int position);

    int m_columns;
    int m_rows;
    QVector<Tile> m_tiles;
    QVector<QPushButton *> m_buttons;
    int m_top = 0;
    int m_current = -1;

    /** What a page position's caption was last fitted to: the same again needs no new fit. */
    struct Fitted
    {
        QString text;
        QSize size;
        QFont base;
        bool done = false;
    };
    QVector<Fitted> m_fitted; // by page position
    QVector<QFont> m_baseFonts; // by page position: the font before a caption's own size
};
