// JSON built-ins: json_encode, json_decode, json_stringify and json_parse.
#pragma once

// Called once at start-up with the other built-in families.
void Json_RegisterBuiltins();
