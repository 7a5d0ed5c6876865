#include "tilegrid.h"

#include <frontdesk/foundation/ui/formwidgets.h>

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

TileGrid::TileGrid(int columns, int rows, QSize tileSize, QWidget *parent)
    : QWidget(parent)
    , m_columns(columns)
    , m_rows(rows)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    // Every tile the same size: the space goes by equal stretch, never by the captions.
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c, 1);
    for (int r = 0; r < rows; ++r)
        grid->setRowStretch(r, 1);
    for (int i = 0; i < columns * rows; ++i) {
        auto *b = new QPushButton(this);
        b->setObjectName(QStringLiteral("tile%1").arg(i));
        b->setMinimumSize(tileSize);
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        grid->addWidget(b, i / columns, i % columns);
        connect(b, &QPushButton::clicked, this, [this, i] { touch(m_top + i); });
        b->installEventFilter(this);
        m_buttons << b;
    }
    m_fitted.resize(m_buttons.size());
    m_baseFonts.resize(m_buttons.size());
    showPage();
}

void TileGrid::setTiles(const QVector<Tile> &tiles)
{
    m_tiles = tiles;
    m_top = 0;
    m_current = tiles.isEmpty() ? -1 : 0;
    showPage();
}

QVariant TileGrid::currentKey() const
{
    return m_current >= 0 ? m_tiles.at(m_current).key : QVariant();
}

QString TileGrid::textAt(int index) const
{
    return index >= 0 && index < m_tiles.size() ? m_tiles.at(index).text : QString();
}

bool TileGrid::setCurrent(int index)
{
    if (index < 0 || index >= m_tiles.size())
        return false;
    m_current = index;
    const int top = index / pageSize() * pageSize();
    // On the page shown only the mark moves: fitting every caption again costs a touch more
    // than the order it makes.
    if (top == m_top) {
        showCurrent();
        return true;
    }
    m_top = top;
    showPage();
    return true;
}

void TileGrid::showCurrent()
{
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setChecked(m_top + i == m_current);
}

bool TileGrid::touch(int index)
{
    if (!setCurrent(index))
        return false;
    emit touched(index);
    return true;
}

bool TileGrid::doubleTouch(int index)
{
    if (!setCurrent(index))
        return false;
    emit doubleTouched(index);
    return true;
}

bool TileGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        const int position = m_buttons.indexOf(static_cast<QPushButton *>(watched));
        if (position >= 0)
            fitText(position);
    }
    // The button's clicked() came with the first touch already.
    if (event->type() == QEvent::MouseButtonDblClick) {
        const int position = m_buttons.indexOf(static_cast<QPushButton *>(watched));
        if (position >= 0)
            doubleTouch(m_top + position);
    }
    return QWidget::eventFilter(watched, event);
}

void TileGrid::pageDown()
{
    if (m_tiles.isEmpty())
        return;
    m_top = m_top + pageSize() >= m_tiles.size() ? 0 : m_top + pageSize();
    showPage();
}

void TileGrid::pageUp()
{
    if (m_tiles.isEmpty())
        return;
    const int lastPage = (m_tiles.size() - 1) / pageSize() * pageSize();
    m_top = m_top == 0 ? lastPage : m_top - pageSize();
    showPage();
}

void TileGrid::showPage()
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        const int index = m_top + i;
        QPushButton *b = m_buttons.at(i);
        // Hidden tiles keep their place, so a short last page does not stretch the others.
        keepRoomWhenHidden(b);
        b->setVisible(index < m_tiles.size());
        fitText(i);
    }
    showCurrent();
}

namespace {

bool linesFit(const QFontMetrics &metrics, const QStringList &lines, const QSize &room)
{
    for (const QString &line : lines) {
        if (metrics.horizontalAdvance(line) > room.width())
            return false;
    }
    return metrics.lineSpacing() * lines.size() <= room.height();
}

/** The line split where it leaves the room, at its last blank before there when it has one. */
QStringList wrapped(const QFontMetrics &metrics, const QString &line, int width)
{
    int end = 1;
    while (end < line.size() && metrics.horizontalAdvance(line.left(end + 1)) <= width)
        ++end;
    if (end >= line.size())
        return {line};
    const int blank = line.lastIndexOf(QLatin1Char(' '), end);
    if (blank > 0)
        end = blank;
    return {line.left(end).trimmed(), line.mid(end).trimmed()};
}

} // namespace

TileGrid::Caption TileGrid::fitCaption(const QFont &base, const QString &text, const QSize &room)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    QFont font = base;
    const int baseSize = QFontInfo(base).pixelSize();
    for (int size = baseSize; size >= minimumTextPixelSize; --size) {
        font.setPixelSize(size);
        if (linesFit(QFontMetrics(font), lines, room))
            return {text, size};
    }
    // The name over two lines, in the largest size where that fits the room.
    for (int size = std::max(baseSize, minimumTextPixelSize); size >= minimumTextPixelSize;
         --size) {
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        QStringList two = wrapped(metrics, lines.first(), room.width()) + lines.mid(1);
        if (linesFit(metrics, two, room))
            return {two.join(QLatin1Char('\n')), size};
    }
    font.setPixelSize(minimumTextPixelSize);
    const QFontMetrics metrics(font);
    QStringList shown = lines;
    if (metrics.lineSpacing() * (lines.size() + 1) <= room.height())
        shown = wrapped(metrics, lines.first(), room.width()) + lines.mid(1);
    for (QString &line : shown) {
        if (metrics.horizontalAdvance(line) > room.width())
            line = metrics.elidedText(line, Qt::ElideRight, std::max(room.width(), 0));
    }
    return {shown.join(QLatin1Char('\n')), minimumTextPixelSize};
}

void TileGrid::fitText(int position)
{
    // A long name or pinyin line gets a smaller font, down to a readable one, rather than being
    // cut at both sides; then the name takes two lines, and only what does not fit even then is
    // shortened, at its end.
    QPushButton *button = m_buttons.at(position);
    const QString text = textAt(m_top + position);
    button->ensurePolished();
    if (button->styleSheet().isEmpty())
        m_baseFonts[position] = button->font();
    const QFont &base = m_baseFonts.at(position);
    // A search or a new page shows mostly the same captions, empty places above all: measuring
    // text is the dearest part of showing a page.
    Fitted &last = m_fitted[position];
    if (last.done && last.text == text && last.size == button->size() && last.base == base)
        return;
    // The style draws the caption within the button's contents, inside its frame.
    QStyleOptionButton option;
    option.initFrom(button);
    const QRect contents
        = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QSize room
        = contents.size().boundedTo(button->size() - QSize(2 * textMargin, textMargin));
    const Caption caption = fitCaption(base, text, room);
    const QString sheet = caption.pixelSize == QFontInfo(base).pixelSize()
        ? QString()
        : QStringLiteral("font-size: %1px;").arg(caption.pixelSize);
    if (button->styleSheet() != sheet)
        button->setStyleSheet(sheet);
    const QString &shown = caption.text;
    if (button->text() != shown)
        button->setText(shown);
    last = {text, button->size(), base, true};
}
