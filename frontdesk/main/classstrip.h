#pragma once

#include <QString>
#include <QStringList>

/**
 * The strip of desk classes under the dining room: the classes of zzfl shown four at a time,
 * a current class, and paging by one strip width. Whether a class is marked (after the
 * cashier picked one) is kept apart from the current one, as a refresh by state unmarks it.
 */
class ClassStrip
{
public:
    static constexpr int columns = 4;

    /** New classes; the first becomes current, shown from the start, unmarked. */
    void setClasses(const QStringList &classes);
    QStringList classes() const { return m_classes; }
    int count() const { return m_classes.size(); }

    /** Index of the current class, -1 when there is none. */
    int current() const { return m_current; }
    QString currentClass() const;
    /** Index of the class in the strip's first column. */
    int top() const { return m_top; }
    /** The class shown in a column (0..3); empty when the column is past the end. */
    QString visibleClass(int column) const;

    /** Makes the class in the column current; false when the column holds none. */
    bool pick(int column);
    /** Moves the current class by the number of classes, as far as the list allows, keeping
     *  it on screen; returns whether the current class changed. */
    bool moveBy(int delta);

    bool isMarked() const { return m_marked; }
    void setMarked(bool marked) { m_marked = marked; }

private:
    QStringList m_classes;
    int m_current = -1;
    int m_top = 0;
    bool m_marked = false;
};
