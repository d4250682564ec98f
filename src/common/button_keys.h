#pragma once

// Enter (and the keypad's Enter) presses the push button that has the keyboard focus, in every
// window. Qt does so only for a dialog's auto-default buttons: a main window's buttons, and
// buttons kept from being a dialog's default (so that Enter in a search field starts nothing),
// would take only Space.

namespace button_keys {

// Installs the key handling on the running QApplication once; later calls do nothing. The
// shared buttons call it, so every window built from them has it.
void install();

}  // namespace button_keys
