// The dialog built-ins ("Interaction.." family): messages, questions, input and login forms,
// modal and asynchronous, show_error, and the file pickers.
#pragma once

void DialogBuiltins_Register();
void DialogBuiltins_RegisterFileDialogs();
