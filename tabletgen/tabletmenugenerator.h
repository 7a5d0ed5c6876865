#pragma once

#include <platform/db/database.h>

#include <QString>

#include <functional>

/**
 * Writes the store's menu from the business database into the tablet files of a cashml
 * folder: flavours (kw), return reasons (tcly), waiters (fwy, their password digests kept),
 * dishes (sp with their class in dl, class by class), classes, departments, set meals (tc),
 * their contents (tcnr) and the advertising line (xtcsb.serverip).
 *
 * All or nothing: the three files are rewritten as copies in a staging folder beside cashml,
 * in one transaction, each tablet table filled by one statement from the menu read once; the
 * copies replace the files only after every statement succeeded. An error or a kill leaves the
 * old files whole and nothing beside them.
 */
class TabletMenuGenerator
{
public:
    struct Outcome
    {
        bool ok = false;
        QString error; // the reason, for the message box
        int dishes = 0;
        int classes = 0;
    };

    explicit TabletMenuGenerator(Database source);

    /**
     * Empty when the business database holds the menu's tables, otherwise what to tell the user
     * (a till whose database was never set up).
     */
    QString sourceProblem();

    /** The progress bar's end: classes with a number, every sp row, flavours and reasons. */
    int progressMaximum();

    /**
     * Generates into cashmlFolder; advertising is written when it is not blank. progress is
     * called with the position after the flavours, the reasons, the dishes and the classes.
     */
    Outcome generate(const QString &cashmlFolder, const QString &advertising,
                     const std::function<void(int)> &progress = {});

private:
    Database m_source;
};
