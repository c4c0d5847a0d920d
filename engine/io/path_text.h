// Path texts: lexical full paths and directory containment, with no file-system access.
#pragma once
#include <cstddef>

// The full path of name: relative names hang off base (absolute), "." and ".." resolve
// lexically, ".." at the root stays at the root and repeated separators fold. In name (a
// script's text) a '\' separates too; base is taken as the system wrote it. No trailing '/'
// except for the root. False, with out empty, when it does not fit capacity.
bool Path_MakeFull(const char* base, const char* name, char* out, size_t capacity);
// The same for a path the system gave (the command line, the environment, a file dialog): only
// '/' separates.
bool Path_MakeFullSystem(const char* base, const char* path, char* out, size_t capacity);

// When full lies in dir or is dir itself, the rest of full after dir: "" or a text starting with
// '/'. Only whole components match ("/data/dir" does not cover "/data/dir2"); a trailing '/' on
// dir changes nothing; an empty dir covers nothing. Null otherwise.
const char* Path_RestIn(const char* dir, const char* full);

// dir followed by rest (as Path_RestIn gives it) with one separator between; dir itself, with
// its '/', for an empty rest; rest without its '/' when dir is empty. False when it does not fit.
bool Path_Join(const char* dir, const char* rest, char* out, size_t capacity);
