// The font family of the resource built-ins, put over the names the resource registration
// added.
#pragma once

void FontResource_ReplaceEntries();
