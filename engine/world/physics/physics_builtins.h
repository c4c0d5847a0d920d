// The physics built-ins and the contact variables' service.
#pragma once
#include <cstdint>

class CInstance;
class KXObjectBase;
struct VariableServiceCores;

void Physics_RegisterFunctions();
// The particle built-ins, registered last by Physics_RegisterFunctions.
void Physics_RegisterParticleFunctions();
const VariableServiceCores* Physics_Variables();
// -1 self, -2 other, an object index: its earliest instance (children and deactivated ones
// included), an instance id: that instance; null when there is none.
CInstance* Physics_FindInstance(int32_t id, KXObjectBase* self, KXObjectBase* other);
// Binds the template to every live instance of target (self standing for both -1 and -2);
// the last bound-fixture id or -1.
int32_t Physics_BindFixtureToTarget(int32_t fixtureId, int32_t target, float ox, float oy, KXObjectBase* self);
