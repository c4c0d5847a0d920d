// Command line: the token reader, the parameter list and the options it sets; "options.ini".
#pragma once
#include <cstdint>

class IniFile;

constexpr int32_t COMMAND_TOKEN_MAX = 4095;      // bytes of one token; longer ones are cut
constexpr int32_t COMMAND_PARAMETER_SLOTS = 100;  // tokens kept for parameter_string

// Reads one token at text (blanks first) and appends it to the parameter list while there is
// room; the position after the token.
const char* CommandLine_NextToken(const char* text);
// Resets the command-line switches, then reads every token. Null or "" keeps the list.
void CommandLine_Parse(const char* text);

int32_t Parameter_Count();
const char* Parameter_Get(int32_t index);  // null outside the list
// Tokens dropped because the list was full, and tokens cut to COMMAND_TOKEN_MAX.
int32_t CommandLine_DroppedTokens();
int32_t CommandLine_CutTokens();

// Applies "options.ini". A PreGraphicsInitFile entry is only ever a file name inside
// programDir (no path parts), or a '|'-separated list of them; the first found there has its
// "PreGraphicsInitialisation" export called with the section's PreGraphicsInitArg.
void Options_ReadIni(const IniFile& ini, const char* programDir);
// RunnerLoadGame's step: "options.ini" beside gamePath, when it exists.
void Options_ReadIniBeside(const char* gamePath, const char* programDir);

// The command line a restart runs with: -game "path". False (out untouched) when the path
// holds a double quote or does not fit, since it could not be quoted as one token.
bool CommandLine_BuildRestart(const char* returnPath, char* out, int32_t size);
