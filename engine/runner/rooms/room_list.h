// The room list: one template per room index read from ROOM, the room names, the room order
// from GEN8 and the rooms added at run time.
#pragma once
#include <cstdint>

class CRoom;

void RoomList_Reset();
// Reads the ROOM payload at payloadOffset of the image (offsets in it count from the image's
// start) for a data file of that bytecode version. The instance records' code words are turned
// into code-table slots in place. False, with an empty list, when a list, record or text lies
// outside the chunk or the image, or a code index names nothing the code table can bind.
bool Room_Load(uint8_t* image, uint32_t imageSize, uint32_t payloadOffset, uint32_t payloadSize, uint32_t version);
// Reads the order from a GEN8 payload, where its bytecode version puts it; false when it runs
// past the payload (the order is then empty).
bool RoomOrder_Load(const uint8_t* payload, uint32_t size);
void Room_SetLastInstanceId(int32_t id);
void Room_SetLastTileId(int32_t id);
int32_t Room_LastTileId();

CRoom* Room_Find(int32_t index);
bool Room_Exists(int32_t index);
const char* Room_GetName(int32_t index);  // "<undefined>" for a missing room
int32_t Room_FindByName(const char* name);
int32_t Room_GetCount();
int32_t Room_CountExisting();

int32_t RoomOrder_Count();
int32_t RoomOrder_First();
int32_t RoomOrder_Last();
// The neighbour in the order; -1 at the ends and for a room that is not in the order.
int32_t RoomOrder_Next(int32_t room);
int32_t RoomOrder_Previous(int32_t room);

int32_t Room_Add();
int32_t Room_Duplicate(int32_t index);
bool Room_Assign(int32_t destination, int32_t source);

// Destroys every template, name and the order.
void RoomList_FreeAll();
