#pragma once

/**
 * The last step of the start: the main window (frmmain, the program's main form) and then
 * the forms that live until the program ends, each in its global variable, in their order;
 * the main window is shown. Also hands the main window the forms of the start it opens
 * later (the login after a shift handover, the cloud test). False when the main window cannot
 * be created.
 */
bool CreateGlobalForms();

/** Frees what CreateGlobalForms made, the main window last (program end). */
void FreeGlobalForms();
