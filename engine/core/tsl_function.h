// The native function signatures that methods and property accessors call through.
#pragma once

struct RValue;
class KXObjectBase;

// Compiled scripts and property getters and setters: fn(self, other, result, argc, args).
using TSLScriptFn = RValue* (*)(KXObjectBase* self, KXObjectBase* other, RValue* result,
                                int argc, RValue** args);
// Built-in functions: fn(result, self, other, argc, args).
using TSLBuiltinFn = void (*)(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc,
                              RValue* args);
