// INI built-ins: the one open INI file of the scripts and the eleven functions on it.
#pragma once

// Registers ini_open .. ini_section_delete, in that order.
void Ini_RegisterBuiltins();
// Closes the open INI without writing it (at shutdown; changes are not saved then).
void Ini_CloseWithoutSaving();
