// Built-ins of script exceptions: the unhandled-exception handler, the call stack and throw.
#pragma once

struct RValue;
class KXObjectBase;

// Registers exception_unhandled_handler, debug_get_callstack and @@throw@@.
void ExceptionBuiltins_Register();

// exception_unhandled_handler and @@throw@@, which the intrinsics registrar lists in its order.
void F_ExceptionUnhandledHandler(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc,
                                 RValue* args);
void F_Throw(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args);
// debug_get_callstack, which the misc registrar also lists in its order.
void F_DebugGetCallstack(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args);
