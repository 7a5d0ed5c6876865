#pragma once

/**
 * Puts the table-service forms into the main window's entries (mainWindowForms()): opening,
 * reserving, changing, merging and copying a desk, the whole-table cancel and the checkout
 * reversal; and into the settings menu's (settingsMenuForms()): today's sold-out dishes.
 * Called once at start-up where the global forms are created.
 */
void InitTablesForms();

/** The global forms of table service: zzqxfom and zzfjzfom, in that order. */
void CreateTableOperationForms();
void FreeTableOperationForms();
