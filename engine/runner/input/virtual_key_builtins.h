// The virtual-key built-ins and the virtual-key table's block in saved games.
#pragma once

class IBuffer;

// The table as s32 852, the slot count and every slot's twelve fields.
void IO_WriteState(IBuffer* buffer);
// Reads a block IO_CheckState passed; false, changing nothing, for another version.
bool IO_ReadState(IBuffer* buffer);
// Reads past one block exactly as IO_ReadState does, changing nothing: false for another
// version, a slot count outside the table or a block cut short.
bool IO_CheckState(IBuffer* buffer);

// Puts the built-ins' bodies in place of the placeholders registered under their names.
void VirtualKey_RegisterBuiltins();
// The saved games' input block.
void VirtualKey_InstallSaveBlock();
