#pragma once

/**
 * Gives every window of the program the Chinese face the dining room is drawn in. Otherwise
 * the default Latin face takes its Chinese glyphs from another face of the same font file,
 * and that file (some 20 MB, regular and bold) is mapped a second time.
 */
void UseTillFont();
