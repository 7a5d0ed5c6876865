#pragma once

#include <platform/report/templatedesign.h>

#include <QWidget>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

/**
 * The template as a tree: the report, its bands, a master band's header, rows and footer, the
 * lines and a columns line's cells, each item marked when it holds a problem. Its buttons add
 * bands, lines and cells after the selected item, move it and remove it; every edit goes
 * through the design and is announced by edited().
 */
class TemplateStructurePanel : public QWidget
{
    Q_OBJECT
public:
    explicit TemplateStructurePanel(TemplateDesign *design, QWidget *parent = nullptr);

    QTreeWidget *tree = nullptr;
    QPushButton *baddBand = nullptr; // "加区"
    QPushButton *baddLine = nullptr; // "加行"
    QPushButton *baddCell = nullptr; // "加格"
    QPushButton *bup = nullptr; // "上移"
    QPushButton *bdown = nullptr; // "下移"
    QPushButton *bremove = nullptr; // "删除"

    /** The data set a new master band starts with. */
    void setDefaultDataSet(const QString &name) { m_defaultDataSet = name; }

    /** Rebuilds the tree from the design, keeping the selection where it still is. */
    void rebuild();
    /** Rewrites the items' texts after an edit that kept the structure. */
    void updateLabels();
    /** Marks the items holding problems (and shows the problem as their tooltip). */
    void setProblems(const QVector<TemplateProblem> &problems);

    TemplatePlace currentPlace() const;
    bool select(const TemplatePlace &place);
    QTreeWidgetItem *itemAt(const TemplatePlace &place) const;

    bool addBand(TemplateBand::Kind kind);
    bool addLine(TemplateLine::Kind kind);
    bool addCell();
    /** Moves the selected band, line or cell one place up (-1) or down (1). */
    bool moveBy(int step);
    bool removeCurrent();

signals:
    void placeChanged(const TemplatePlace &place);
    void edited();

private:
    QTreeWidgetItem *addItem(QTreeWidgetItem *parent, const TemplatePlace &place);
    void addLines(QTreeWidgetItem *parent, const TemplatePlace &list);
    /** Applies a design edit: on success rebuilds and selects `then`, else shows why. */
    bool apply(bool ok, const QString &error, const TemplatePlace &then);

    TemplateDesign *m_design;
    QString m_defaultDataSet = QStringLiteral("frxDBmx");
};
