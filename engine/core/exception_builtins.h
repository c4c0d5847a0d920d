// Built-ins of script exceptions: the unhandled-exception handler, the call stack and throw.
#pragma once

// Registers exception_unhandled_handler, debug_get_callstack and @@throw@@.
void ExceptionBuiltins_Register();
