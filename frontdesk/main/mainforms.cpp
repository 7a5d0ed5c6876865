/*
 * Holds the program's single MainWindowForms, created on first use and shared by every caller.
 */
#include "mainforms.h"

MainWindowForms &mainWindowForms()
{
    static MainWindowForms forms;
    return forms;
}
