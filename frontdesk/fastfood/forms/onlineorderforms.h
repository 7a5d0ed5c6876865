#pragma once

class Tddtxfom;
class Twlddfom;

extern Twlddfom *wlddfom;
extern Tddtxfom *ddtxfom;

/**
 * Creates the order list and the reminder and hands them to the main window: its "网络订单"
 * opens the list, its reminder timer shows the reminder.
 */
void CreateOnlineOrderForms();
void FreeOnlineOrderForms();

/** Moves a showing reminder into the room of the screen under it now (after one opens or closes).
 */
void placeReminder();
