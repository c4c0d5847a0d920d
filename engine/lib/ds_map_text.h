// Map text form: a map's pairs in the hexadecimal container layout, and the older pair form
// that maps still read.
#pragma once

class CDS_Map;

// A new text (free with MemoryManager_Free): version 403, the count, then key and value of
// every entry in iteration order. The caller holds DsMutex.
char* DsMap_WriteText(const CDS_Map* map);
// Clears the map (nested destroy), then adds the pairs the text gives, the first of a
// repeated key winning. False for no text, a text of fewer than 2 characters, a version
// other than 401..403, or a read refused part way (the map then stays empty). The caller
// holds DsMutex.
bool DsMap_ReadText(CDS_Map* map, const char* text);
