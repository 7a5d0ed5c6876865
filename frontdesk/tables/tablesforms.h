#pragma once

/**
 * Puts the table-service forms into the main window's entries (mainWindowForms()): opening a
 * desk; and into the settings menu's (settingsMenuForms()): today's sold-out dishes. Called
 * once at start-up where the global forms are created.
 */
void InitTablesForms();
