#pragma once

/**
 * Puts the table-service forms into the main window's entries (mainWindowForms()): opening a
 * desk. Called once at start-up where the global forms are created.
 */
void InitTablesForms();
