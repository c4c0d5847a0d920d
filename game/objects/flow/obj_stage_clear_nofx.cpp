// obj_stage_clear_nofx: a stage-clear marker that shows and plays nothing. As a child of
// obj_stage_clear it still tells the other objects that the stage is over.
#include "game/kit/kit.h"

KIT_OBJECT_EVENT(obj_stage_clear_nofx, Create, 0) {}
KIT_OBJECT_EVENT(obj_stage_clear_nofx, Step, 0) {}
KIT_OBJECT_EVENT(obj_stage_clear_nofx, Draw, 0) {}
