/*
 * Builds the request picker. A label holds the text being built, a 5 by 4 tile grid shows the
 * requests, a field and button take a typed request, and further buttons page, clear and confirm.
 * setRequests loads the tiles and a parallel list of names and surcharges from a query, so a
 * picked tile's index reads back through requestAt and surchargeAt. Touches reach the hidden bxz,
 * whose click emits picked with the current tile. Typed text is appended to the label through
 * LineFlavours::appendRequest.
 */
#include "requestpicker.h"

#include "tilegrid.h"

#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/tables/lineflavours.h>

#include <common/GlobalVal.h>
#include <platform/db/query.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Twenty tiles of 96 by 56 pixels show at a time; further requests are reached with the paging
// buttons.
constexpr int columns = 5;
constexpr int rows = 4;
const QSize tileSize(96, 56);

} // namespace

RequestPicker::RequestPicker(const Names &names, QWidget *parent)
    : QWidget(parent)
{
    text = namedLabel(names.text, QString(), this);
    text->setWordWrap(true);
    // Requests are shown as typed, never as markup.
    text->setTextFormat(Qt::PlainText);
    text->setMinimumHeight(touchHeight);
    text->setFrameShape(QFrame::StyledPanel);
    grid = named(new TileGrid(columns, rows, tileSize, this), names.grid);
    typed = named(new QLineEdit(this), names.typed);
    typed->setMinimumHeight(touchHeight);
    // A request of the guest's own, typed by finger on a till without a keyboard.
    FieldKeyboards::attach(typed, FieldKeyboards::Keys::Text);
    add = touchButton(names.add, names.addCaption, this);
    suiButton17 = touchButton("suiButton17", QStringLiteral("上翻页"), this);
    suiButton18 = touchButton("suiButton18", QStringLiteral("下翻页"), this);
    suiButton20 = touchButton("suiButton20", QStringLiteral("清除"), this);
    suiButton13 = touchButton("suiButton13", names.okCaption, this);
    bxz = touchButton("bxz", QStringLiteral("选择"), this);
    bxz->hide();

    auto *typedRow = new QHBoxLayout;
    typedRow->addWidget(typed, 1);
    typedRow->addWidget(add);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {suiButton17, suiButton18, suiButton20, suiButton13})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text);
    layout->addWidget(grid, 1);
    layout->addLayout(typedRow);
    layout->addLayout(buttons);

    // Touch and double touch both end in bxz, so a pick takes one path in either order mode; any
    // other mode picks on neither.
    connect(grid, &TileGrid::touched, this, [this] {
        if (GintGzzOrderMode == 0)
            bxz->click();
    });
    connect(grid, &TileGrid::doubleTouched, this, [this] {
        if (GintGzzOrderMode == 1)
            bxz->click();
    });
    // No pick is emitted while no tile is current.
    connect(bxz, &QPushButton::clicked, this, [this] {
        if (grid->current() >= 0)
            emit picked(grid->current());
    });
    connect(add, &QPushButton::clicked, this, &RequestPicker::addTyped);
    // Return in the field adds the text just as the add button does.
    connect(typed, &QLineEdit::returnPressed, this, &RequestPicker::addTyped);
    connect(suiButton17, &QPushButton::clicked, grid, &TileGrid::pageUp);
    connect(suiButton18, &QPushButton::clicked, grid, &TileGrid::pageDown);
    // Clearing empties only the built text; the typed field and the tiles stay.
    connect(suiButton20, &QPushButton::clicked, this, [this] {
        text->clear();
        emit cleared();
    });
}

void RequestPicker::setRequests(Query &kw)
{
    m_requests.clear();
    QVector<TileGrid::Tile> tiles;
    for (kw.first(); !kw.eof(); kw.next()) {
        const QString name = kw.asString(QStringLiteral("Names"));
        // The tile's value is the index the request just took in m_requests, so the third row
        // gives value 2 and list and tiles stay in one order.
        m_requests.append({name, kw.asMoney(QStringLiteral("AddPrice"))});
        tiles.append({name + QLatin1Char('\n') + kw.asString(QStringLiteral("SerialNumber")),
                      m_requests.size() - 1});
    }
    grid->setTiles(tiles);
}

QString RequestPicker::requestAt(int index) const
{
    // An index outside the list gives an empty name; surchargeAt likewise gives a default Money.
    return index >= 0 && index < m_requests.size() ? m_requests.at(index).name : QString();
}

Money RequestPicker::surchargeAt(int index) const
{
    return index >= 0 && index < m_requests.size() ? m_requests.at(index).surcharge : Money();
}

void RequestPicker::addTyped()
{
    QString built = text->text();
    // A typed request carries no surcharge.
    if (LineFlavours::appendRequest(built, typed->text().trimmed()))
        text->setText(built);
    typed->clear();
}
