// Directories: the current, working, program, save and temporary directories of the file layer.
#pragma once
#include <cstddef>

// Directory texts are absolute, '/'-separated and end in '/' (the current directory excepted).

// The data file decides the program directory and working_directory: its own directory.
void Directories_SetDataFile(const char* dataFilePath);
// The game's name names the save directory; setting it forgets the computed one.
void Directories_SetGameName(const char* name);
// Forgets the computed save directory (a game change), so the next request computes it again.
void Directories_ResetSave();

// The data file's directory; before one is known, the executable's.
const char* GetProgramDirectory();
// $XDG_DATA_HOME/<game>/ (else ~/.local/share/<game>/), computed once; "" when the game has no
// name or no base folder can be found.
const char* GetSaveDirectory();
// The program and save directories as far as they are known, "" otherwise: neither computes
// anything, so any thread may ask while the game thread alone sets them.
const char* Directories_ProgramIfKnown();
const char* Directories_SaveIfKnown();
// working_directory, or null while no data file is known.
const char* Directories_Working();
// The directory relative names hang off: the context's own, else the process's. False when it
// does not fit.
bool Directories_Current(char* out, size_t capacity);
// The current directory as a new text (free with MemoryManager_Free), or null.
char* File_GetCurrentDirectory();

// Points the layer at fixed folders: each non-null argument replaces that directory; "" clears it
// (current: the process's own again; save: computed again when next asked). Tests use this with
// temporary folders.
void Directories_Use(const char* current, const char* working, const char* program,
                     const char* save);
// Back to nothing known: process current directory, no data file, no game name.
void Directories_Clear();

// Keeps the temporary directory from the environment; run once at start-up.
void TempDirectory_Init();
// A new copy of the kept temporary directory (free with MemoryManager_Free); kept at first use
// when TempDirectory_Init has not run.
char* TempDirectory_Get();
